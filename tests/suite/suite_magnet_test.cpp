// The shared dock directory with real files: what this application writes, which siblings' files
// it believes, and the pulse and activation signals with the partner. Time is a fake clock; the
// wall clock the files carry moves with it.
#include "suite/suite_magnet.h"

#include "common/event_loop.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_screens.h"
#include "fakes/geometry_printing.h"
#include "suite/suite_file.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace pilo {
namespace {

using namespace std::chrono_literals;

// Some afternoon in 2026, in ms since 1970.
constexpr double kEpoch = 1.7868e12;
// The primary screen's visible frame in suite coordinates (25-point bar on top).
const Rect kSuiteArea(0, 25, 1920, 1055);

// Builds the JSON form that a bounds or area member takes in a dock file, with x and y at the
// rectangle's minimum corner. Rect(0, 390, 26, 64) becomes {x: 0, y: 390, width: 26, height: 64},
// and tests compare file members against this object whole.
QJsonObject rectObject(const Rect& r) {
    return {{"x", r.minX()}, {"y", r.minY()}, {"width", r.width()}, {"height", r.height()}};
}

// One magnet over a temporary dock directory, with a fake clock and one fake 1920×1080 screen
// whose visible frame is 1055 high. The magnet is built lazily, so a test can first block the
// directory, change the snapshot or swap the screens. Two counters record the pulse and activation
// callbacks.
class SuiteDirectory : public ::testing::Test {
  protected:
    // The snapshot is in system coordinates, as the magnet is given it. The area is the fake
    // screen's visible frame, and flipped it is kSuiteArea: y = 1080 − 1055 = 25, height 1055.
    SuiteDirectory() {
        // Folded on the left edge at suite (0, 390, 26, 64), not moving.
        own = SuiteSnapshot{suiteToSystem(Rect(0, 390, 26, 64)), Rect(0, 0, 1920, 1055),
                            DockEdge::left, true, false};
    }

    // Mirrors y within the 1080-point screen, as onPrimary below does for a primary at the origin.
    // Suite (0, 390, 26, 64) becomes system y = 1080 − (390 + 64) = 626.
    static Rect suiteToSystem(const Rect& r) { return flippedRect(r, 1080); }

    // The fake clock counts milliseconds: after advance(5ms) a write made now carries updatedAt
    // kEpoch + 5.
    double now() const { return kEpoch + static_cast<double>(clock.elapsed().count()); }

    // The first call constructs the magnet, which writes its file at once; later calls return the
    // same object. Because the snapshot lambda reads `own` on each call, a test changes what is
    // published and how pulses are judged by editing `own`, without rebuilding.
    SuiteMagnet& magnet() {
        if (!magnet_) {
            magnet_ = std::make_unique<SuiteMagnet>(
                directory, [this] { return own; }, [this] { ++pulses; }, clock, screens,
                [this] { return now(); });
            // Set right after construction, so only activations seen after that point are counted.
            magnet_->onPeerActivate = [this] { ++activations; };
        }
        return *magnet_;
    }

    // A sibling's file as a well-behaved sibling writes it, fresh now.
    QJsonObject sibling(const QString& id) const {
        // A resting sibling on the left edge, at suite y 300, so its bottom at 364 is 26 points
        // above our handle at 390. Its id is the caller's, so it must match the file name it is
        // written under.
        return {{"version", 1},
                {"id", id},
                {"session", "sibling-session"},
                {"pid", 4242},
                {"updatedAt", now()},
                {"bounds", rectObject(Rect(0, 300, 26, 64))},
                {"area", rectObject(kSuiteArea)},
                {"edge", "left"},
                {"visible", true},
                {"dragging", false}};
    }

    // Truncates so that a shorter rewrite leaves no old tail. An ASSERT in a void helper returns
    // only from the helper, and the calling test keeps running.
    void write(const QString& name, const QByteArray& data) const {
        QFile file(directory + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }
    void write(const QString& name, const QJsonObject& object) const {
        write(name, QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    // Reads the file the magnet writes under the id zovizadud. A missing or unreadable file, or
    // one that is not a JSON object, yields an empty object, so value() calls on it give undefined
    // rather than failing.
    QJsonObject ownFile() const {
        QFile file(directory + "/zovizadud.json");
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir temp;
    // Declared after temp so that temp.path() is ready. Neither level below temp is created here;
    // the magnet must make both, and the first test checks their modes.
    QString directory = temp.path() + "/PiloSuite/dock-v1";
    test::FakeClock clock;
    test::FakeScreens screens{
        {{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1055), 1, QStringLiteral("primary")}}};
    SuiteSnapshot own;
    int pulses = 0;
    int activations = 0;
    // Declared last, so it is destroyed first, while the directory, clock and screens it refers to
    // still exist.
    std::unique_ptr<SuiteMagnet> magnet_;
};

// The file exists right after construction, stamped with the wall clock at that moment. Its bounds
// and area are turned back into suite coordinates, and pulse and activeAt are empty and zero
// before any link or activation.
TEST_F(SuiteDirectory, PublishesItsHandleAtOnceInSuiteCoordinatesPrivately) {
    clock.advance(5ms);
    magnet();
    const QJsonObject file = ownFile();
    EXPECT_EQ(file.value("version"), QJsonValue(1));
    EXPECT_EQ(file.value("id"), QJsonValue("zovizadud"));
    EXPECT_EQ(file.value("session").toString(), magnet().session());
    EXPECT_EQ(file.value("pid"), QJsonValue(static_cast<qint64>(::getpid())));
    EXPECT_EQ(file.value("updatedAt").toDouble(), kEpoch + 5);
    EXPECT_EQ(file.value("bounds").toObject(), rectObject(Rect(0, 390, 26, 64)));
    EXPECT_EQ(file.value("area").toObject(), rectObject(kSuiteArea));
    EXPECT_EQ(file.value("edge"), QJsonValue("left"));
    EXPECT_EQ(file.value("visible"), QJsonValue(true));
    EXPECT_EQ(file.value("dragging"), QJsonValue(false));
    EXPECT_EQ(file.value("pulse"), QJsonValue(""));
    EXPECT_EQ(file.value("activeAt"), QJsonValue(0));

    // Only the permission bits, masked with 0777, are compared: the file is 0600, and both
    // directory levels are 0700.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(directory + "/zovizadud.json").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(directory).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(temp.path() + "/PiloSuite").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Nothing half-written is left beside it.
    EXPECT_EQ(QDir(directory).entryList(QDir::Files | QDir::Hidden), QStringList{"zovizadud.json"});

    // A free icon writes null.
    own.edge.reset();
    // A forced publish ignores the throttle, so the cleared edge shows up without waiting for the
    // tick.
    magnet().publish(true);
    EXPECT_TRUE(ownFile().value("edge").isNull());
}

// Unforced writes within 100 ms of the last one are skipped. Trace: written at 0; unforced at 50
// skipped; forced at 50 written; unforced at 149 (99 ms later) skipped; unforced at 150 written.
TEST_F(SuiteDirectory, UnforcedWritesAreThrottledAndTheTickKeepsTheFileFresh) {
    magnet();
    clock.advance(50ms);
    magnet().publish(false);
    EXPECT_EQ(ownFile().value("updatedAt").toDouble(), kEpoch) << "50 ms after the last write";
    magnet().publish(true);
    EXPECT_EQ(ownFile().value("updatedAt").toDouble(), kEpoch + 50) << "forced";
    clock.advance(99ms);
    magnet().publish(false);
    EXPECT_EQ(ownFile().value("updatedAt").toDouble(), kEpoch + 50);
    clock.advance(1ms);
    magnet().publish(false);
    EXPECT_EQ(ownFile().value("updatedAt").toDouble(), kEpoch + 150);

    // The tick rewrites it every 0.8 s.
    clock.advance(800ms);
    EXPECT_EQ(ownFile().value("updatedAt").toDouble(), kEpoch + 800);
    clock.advance(800ms);
    EXPECT_EQ(ownFile().value("updatedAt").toDouble(), kEpoch + 1600);
}

TEST_F(SuiteDirectory, AFailedWriteIsRetriedOnTheNextTick) {
    // The directory's place is taken by a file: nothing can be written, silently.
    ASSERT_TRUE(QDir().mkpath(temp.path() + "/PiloSuite"));
    {
        // The inner scope closes the QFile, so an empty regular file holds the directory's path
        // before the magnet is built.
        QFile blocker(directory);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    magnet();
    // A lastWrite of 0 means no write has succeeded yet, and without a directory no watch could be
    // set up.
    EXPECT_EQ(magnet().lastWrite(), 0);
    EXPECT_FALSE(magnet().isWatching());
    ASSERT_TRUE(QFile::remove(directory));
    // The first tick after the blocker is gone creates the directory and writes, stamped with the
    // tick's time.
    clock.advance(800ms);
    EXPECT_EQ(magnet().lastWrite(), kEpoch + 800);
    EXPECT_EQ(ownFile().value("id"), QJsonValue("zovizadud"));
}

// The environment variable wins outright. It is unset before the second check, because otherwise
// it would mask the XDG_DATA_HOME path.
TEST_F(SuiteDirectory, TheDirectoryComesFromTheEnvironmentOrTheDataFolder) {
    ::setenv("PILO_SUITE_DOCK_DIR", "/somewhere/dock", 1);
    EXPECT_EQ(SuiteMagnet::defaultDirectory(), "/somewhere/dock");
    ::unsetenv("PILO_SUITE_DOCK_DIR");
    // Saved and restored so that later tests in the same process see the environment unchanged; an
    // empty saved value is restored as unset.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    ::setenv("XDG_DATA_HOME", QFile::encodeName(temp.path() + "/data").constData(), 1);
    EXPECT_EQ(SuiteMagnet::defaultDirectory(), temp.path() + "/data/PiloSuite/dock-v1");
    if (saved.isEmpty()) {
        ::unsetenv("XDG_DATA_HOME");
    } else {
        ::setenv("XDG_DATA_HOME", saved.constData(), 1);
    }
}

// One file in the directory, and whether it is believed.
struct PeerFileCase {
    // Used as the generated test name and by PrintTo.
    const char* name;
    QString fileName;
    // Edits the well-formed sibling object before it is written, given the current wall clock;
    // null leaves the object as it is.
    std::function<void(QJsonObject&, double now)> change;
    bool accepted;
    // The edge expected after parsing; the last three cases show that a null, numeric or missing
    // edge still gives an accepted file with no edge.
    std::optional<DockEdge> edge = DockEdge::left;
};

// Lets gtest print a case by its name in failure messages instead of dumping its bytes.
void PrintTo(const PeerFileCase& c, std::ostream* out) {
    *out << c.name;
}

class PeerFiles : public SuiteDirectory, public ::testing::WithParamInterface<PeerFileCase> {};

TEST_P(PeerFiles, OnlyValidFreshFilesOfSiblingsCount) {
    const PeerFileCase& c = GetParam();
    magnet();
    clock.advance(10s);
    // chopped(5) drops ".json", so the id written inside equals the file's stem, which the
    // IdNotTheFileName case then breaks on purpose.
    QJsonObject object = sibling(c.fileName.chopped(5));
    if (c.change) c.change(object, now());
    write(c.fileName, object);
    // Peer snapshots keep the suite coordinates they were written in: bounds and area compare
    // equal to the JSON numbers, with no flip.
    const std::vector<SuitePeer> peers = magnet().peers();
    ASSERT_EQ(peers.size(), c.accepted ? 1u : 0u);
    if (!c.accepted) return;
    EXPECT_EQ(peers[0].id, c.fileName.chopped(5));
    const QJsonObject bounds = object.value("bounds").toObject();
    EXPECT_EQ(peers[0].snapshot.bounds,
              Rect(bounds.value("x").toDouble(), bounds.value("y").toDouble(),
                   bounds.value("width").toDouble(), bounds.value("height").toDouble()));
    EXPECT_EQ(peers[0].snapshot.area, kSuiteArea);
    EXPECT_EQ(peers[0].snapshot.edge, c.edge);
}

using Change = std::function<void(QJsonObject&, double)>;
Change set(const char* key, QJsonValue value) {
    return [key, value](QJsonObject& o, double) { o.insert(key, value); };
}
// The offset is relative to the time of the write: negative is older, positive is ahead of our
// wall clock.
Change stampedAt(double offset) {
    return [offset](QJsonObject& o, double now) { o.insert("updatedAt", now + offset); };
}
Change remove(const char* key) {
    return [key](QJsonObject& o, double) { o.remove(key); };
}

// The pairs of cases bracket each limit. A name must start with a lower-case letter and have at
// most 40 characters before ".json". A stamp may be 3.5 s old but not 3.6 s, and 1.0 s ahead but
// not 1.1 s. Each bounds side must be positive and at most 256, and all four members must be
// numbers. The area must have a size, and an edge must be a known name or absent.
INSTANTIATE_TEST_SUITE_P(
    Suite, PeerFiles,
    ::testing::Values(
        PeerFileCase{"Valid", "notes.json", nullptr, true},
        PeerFileCase{"AnySiblingName", "pad-2.json", nullptr, true},
        PeerFileCase{"FortyCharacters", QString(40, 'a') + ".json", nullptr, true},
        PeerFileCase{"FortyOneCharacters", QString(41, 'a') + ".json", nullptr, false},
        PeerFileCase{"UpperCase", "Notes.json", nullptr, false},
        PeerFileCase{"StartsWithADigit", "1notes.json", nullptr, false},
        PeerFileCase{"OtherExtension", "notes.jsn", nullptr, false},
        PeerFileCase{"IdNotTheFileName", "notes.json", set("id", "pad"), false},
        PeerFileCase{"ThreeAndAHalfSecondsOld", "notes.json", stampedAt(-3500), true},
        PeerFileCase{"Stale", "notes.json", stampedAt(-3600), false},
        PeerFileCase{"ASecondAhead", "notes.json", stampedAt(1000), true},
        PeerFileCase{"TooFarAhead", "notes.json", stampedAt(1100), false},
        PeerFileCase{"UpdatedAtAsText", "notes.json", set("updatedAt", "now"), false},
        PeerFileCase{"VersionTwo", "notes.json", set("version", 2), false},
        PeerFileCase{"VersionAsText", "notes.json", set("version", "1"), false},
        PeerFileCase{"NoVersion", "notes.json", remove("version"), false},
        PeerFileCase{"SessionNotText", "notes.json", set("session", 7), false},
        PeerFileCase{"BoundsTooWide", "notes.json",
                     set("bounds", rectObject(Rect(0, 300, 300, 64))), false},
        PeerFileCase{"BoundsOfTheLargestSize", "notes.json",
                     set("bounds", rectObject(Rect(0, 300, 256, 256))), true},
        PeerFileCase{"ZeroWidth", "notes.json", set("bounds", rectObject(Rect(0, 300, 0, 64))),
                     false},
        PeerFileCase{"NegativeWidth", "notes.json",
                     set("bounds", rectObject(Rect(0, 300, -26, 64))), false},
        PeerFileCase{"BoundsMissingAMember", "notes.json",
                     set("bounds", QJsonObject{{"x", 0}, {"y", 0}, {"width", 26}}), false},
        PeerFileCase{
            "BoundsWithTextNumbers", "notes.json",
            set("bounds", QJsonObject{{"x", "0"}, {"y", 300}, {"width", 26}, {"height", 64}}),
            false},
        PeerFileCase{"AreaOfNoSize", "notes.json", set("area", rectObject(Rect(0, 25, 0, 0))),
                     false},
        PeerFileCase{"UnknownEdge", "notes.json", set("edge", "center"), false},
        PeerFileCase{"NullEdge", "notes.json", set("edge", QJsonValue()), true, std::nullopt},
        PeerFileCase{"NumberEdge", "notes.json", set("edge", 3), true, std::nullopt},
        PeerFileCase{"NoEdge", "notes.json", remove("edge"), true, std::nullopt}),
    [](const ::testing::TestParamInfo<PeerFileCase>& info) { return info.param.name; });

// Each bad entry is dropped on its own and the scan goes on. The bad entries are an array,
// truncated JSON, an empty file, binary bytes, a file over the size limit, a FIFO, a directory and
// a symlink. real.json is dropped too, since its stem is not the id "link" it carries. Only
// loose.json is left.
TEST_F(SuiteDirectory, WhatIsNotAPlainSmallJsonObjectIsSkippedWithoutHarm) {
    magnet();
    ASSERT_TRUE(QDir(directory).exists());
    write("array.json", QByteArray("[1, 2]"));
    write("broken.json", QByteArray("{\"version\": 1, "));
    write("empty.json", QByteArray());
    write("binary.json", QByteArray("\x00\xff\xfe{", 4));
    // Valid except for its size.
    QJsonObject big = sibling("big");
    // 4096 padding characters push an otherwise valid file over the size limit.
    big.insert("padding", QString(4096, 'x'));
    write("big.json", big);
    // Opening a FIFO for reading would block until a writer appears, so the scan must skip it by
    // its type.
    ASSERT_EQ(::mkfifo(QFile::encodeName(directory + "/pipe.json").constData(), 0600), 0);
    ASSERT_TRUE(QDir(directory).mkdir("folder.json"));
    write("real.json", sibling("link"));
    ASSERT_TRUE(QFile::link(directory + "/real.json", directory + "/link.json"));
    // Visible and dragging anything but true read as false.
    QJsonObject loose = sibling("loose");
    loose.insert("visible", "yes");
    loose.insert("dragging", 1);
    write("loose.json", loose);

    const std::vector<SuitePeer> peers = magnet().peers();
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0].id, "loose");
    EXPECT_FALSE(peers[0].snapshot.visible);
    EXPECT_FALSE(peers[0].snapshot.dragging);
    // The one accepted file is still not taken as the partner.
    EXPECT_FALSE(magnet().readPeer());
}

// Change is noticed both for a rewrite in place to the same length and for a replacement by
// rename. The file then ages out by itself, because nothing rewrites a sibling's file: 3501 ms is
// past the 3500 ms limit in the case table.
TEST_F(SuiteDirectory, ARewrittenSiblingFileIsReadAgainAndAStaleOneDropsOut) {
    magnet();
    QJsonObject file = sibling("notes");
    write("notes.json", file);
    ASSERT_EQ(magnet().peers().size(), 1u);
    // Rewritten in place at once, to the same length: the new place shows.
    file.insert("bounds", rectObject(Rect(0, 310, 26, 64)));
    write("notes.json", file);
    ASSERT_EQ(magnet().peers().size(), 1u);
    EXPECT_EQ(magnet().peers()[0].snapshot.bounds, Rect(0, 310, 26, 64));
    // Replaced by rename, as siblings write.
    file.insert("bounds", rectObject(Rect(0, 320, 26, 64)));
    // A hidden temporary name, so the directory never shows a half-written notes.json.
    write(".notes.tmp", file);
    ASSERT_EQ(::rename(QFile::encodeName(directory + "/.notes.tmp").constData(),
                       QFile::encodeName(directory + "/notes.json").constData()),
              0);
    EXPECT_EQ(magnet().peers()[0].snapshot.bounds, Rect(0, 320, 26, 64));
    // The same file, left alone, ages out.
    clock.advance(3501ms);
    EXPECT_TRUE(magnet().peers().empty());
}

// zovizadud.json is in the directory from construction on, yet it never appears among the peers. A
// vanished directory gives no peers and no partner, without any error.
TEST_F(SuiteDirectory, OwnFileIsNeverAPeerAndAMissingDirectoryHasNone) {
    magnet();
    EXPECT_TRUE(magnet().peers().empty());
    ASSERT_TRUE(QDir(directory).removeRecursively());
    EXPECT_TRUE(magnet().peers().empty());
    EXPECT_FALSE(magnet().readPeer());
}

// readPeer keeps its answer for 120 ms unless directoryDidChange clears it. Trace: none at 0,
// still none at 0 and 119 after the write, the sibling at 120. After the file is removed the
// cached sibling stays until the directory change is reported.
TEST_F(SuiteDirectory, ThePartnersFileIsReadAtMostEvery120MsUnlessTheDirectoryChanged) {
    magnet();
    EXPECT_FALSE(magnet().readPeer());
    write("notes.json", sibling("notes"));
    EXPECT_FALSE(magnet().readPeer()) << "cached";
    clock.advance(119ms);
    EXPECT_FALSE(magnet().readPeer()) << "cached";
    clock.advance(1ms);
    const std::optional<SuiteSnapshot> peer = magnet().readPeer();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->bounds, Rect(0, 300, 26, 64));
    ASSERT_TRUE(QFile::remove(directory + "/notes.json"));
    EXPECT_TRUE(magnet().readPeer()) << "cached";
    magnet().directoryDidChange();
    EXPECT_FALSE(magnet().readPeer());
}

TEST_F(SuiteDirectory, ThePartnerTakesTheFrontWithANewerStampOnce) {
    // Stamps activeAt with the wall clock, here kEpoch, and publishes it without throttling.
    magnet().activate();
    const double own = magnet().activeAt();
    EXPECT_EQ(own, kEpoch);
    EXPECT_EQ(ownFile().value("activeAt").toDouble(), own) << "published at once";

    QJsonObject partner = sibling("notes");
    partner.insert("activeAt", own + 5);
    write("notes.json", partner);
    // A stamp 5 ms newer than ours counts once and is remembered as the partner's.
    magnet().directoryDidChange();
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(magnet().peerActiveAt(), own + 5);
    // The same stamp again: nothing new.
    clock.advance(200ms);
    partner.insert("updatedAt", now());
    write("notes.json", partner);
    magnet().directoryDidChange();
    EXPECT_EQ(activations, 1);

    // Claiming the front again goes above the partner's stamp, even one ahead of our clock.
    partner.insert("activeAt", now() + 900);
    write("notes.json", partner);
    // The partner's new stamp is read during activate(), which brings the count to 2. Our stamp
    // then goes one above it: now + 900 + 1.
    magnet().activate();
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(magnet().activeAt(), now() + 901);

    // An older stamp does not take the front; one beyond the tolerance is not believed.
    partner.insert("activeAt", now() + 1);
    partner.insert("session", "another-session");
    write("notes.json", partner);
    magnet().directoryDidChange();
    EXPECT_EQ(activations, 2);
    // More than 1000 ms ahead of our wall clock, the stamp is disbelieved, and the remembered
    // partner stamp falls back to 0.
    partner.insert("activeAt", now() + 1001);
    write("notes.json", partner);
    magnet().directoryDidChange();
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(magnet().peerActiveAt(), 0);
}

TEST_F(SuiteDirectory, AnEqualStampGoesToTheSessionThatSortsLater) {
    magnet().activate();
    // Own sessions are upper-case UUIDs: "~" sorts after every one of them, "!" before.
    const struct {
        const char* session;
        int activations;
    } cases[] = {{"~partner", 1}, {"!partner", 0}};
    // Each round rewrites the file with the same stamp as ours and a new session, so only the
    // session order decides. The counter is reset before each round.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.session);
        activations = 0;
        QJsonObject partner = sibling("notes");
        partner.insert("session", c.session);
        partner.insert("activeAt", magnet().activeAt());
        write("notes.json", partner);
        magnet().directoryDidChange();
        EXPECT_EQ(activations, c.activations);
    }
}

// A pulse flashes only when its token is new, it was sent just now, our handle is not dragging and
// it lies next to the partner's.
TEST_F(SuiteDirectory, AFreshPulseOfAnAdjacentPartnerFlashesOnce) {
    magnet();
    QJsonObject partner = sibling("notes");
    partner.insert("pulse", "token-1");
    partner.insert("pulseAt", now());
    write("notes.json", partner);
    magnet().directoryDidChange();
    EXPECT_EQ(pulses, 1);
    // Seen again: nothing.
    clock.advance(300ms);
    partner.insert("updatedAt", now());
    write("notes.json", partner);
    magnet().directoryDidChange();
    EXPECT_EQ(pulses, 1);
    // A new token, but sent 2 s ago: remembered without a flash, and not replayed later.
    partner.insert("pulse", "token-2");
    partner.insert("pulseAt", now() - 2000);
    write("notes.json", partner);
    magnet().directoryDidChange();
    partner.insert("pulseAt", now());
    write("notes.json", partner);
    magnet().directoryDidChange();
    EXPECT_EQ(pulses, 1);
    // While our handle is being dragged, or far from the partner's: no flash either.
    own.dragging = true;
    partner.insert("pulse", "token-3");
    write("notes.json", partner);
    magnet().directoryDidChange();
    own.dragging = false;
    // Suite y 800 puts our handle far from the partner at 300. The magnet reads `own` through its
    // lambda, so no publish is needed for the change to count.
    own.bounds = suiteToSystem(Rect(0, 800, 26, 64));
    partner.insert("pulse", "token-4");
    write("notes.json", partner);
    magnet().directoryDidChange();
    EXPECT_EQ(pulses, 1);
    own.bounds = suiteToSystem(Rect(0, 390, 26, 64));
    partner.insert("pulse", "token-5");
    write("notes.json", partner);
    magnet().directoryDidChange();
    EXPECT_EQ(pulses, 2);
}

TEST_F(SuiteDirectory, LinkingPublishesANewPulseToken) {
    magnet();
    clock.advance(30ms);
    // Writes at once: pulseAt is the wall clock at the call, kEpoch + 30. The second call produces
    // a different token, not a repeat.
    magnet().linked();
    const QJsonObject first = ownFile();
    EXPECT_FALSE(first.value("pulse").toString().isEmpty());
    EXPECT_EQ(first.value("pulseAt").toDouble(), kEpoch + 30);
    magnet().linked();
    EXPECT_NE(ownFile().value("pulse"), first.value("pulse"));
}

// A sibling counts only while it is dragging and near the given rect: at suite y 300 it is near
// our handle at 390 but not one at 700. The rewrite to resting shows up with no clock advance and
// no directory-change call.
TEST_F(SuiteDirectory, ASiblingDraggingTowardsTheHandleIsNoticed) {
    magnet();
    QJsonObject dragged = sibling("notes");
    dragged.insert("dragging", true);
    dragged.insert("bounds", rectObject(Rect(0, 300, 26, 64)));
    write("notes.json", dragged);
    const Rect rect = suiteToSystem(Rect(0, 390, 26, 64));
    const Rect area(0, 0, 1920, 1055);
    EXPECT_TRUE(magnet().receiving(rect, area));
    EXPECT_FALSE(magnet().receiving(suiteToSystem(Rect(0, 700, 26, 64)), area)) << "too far";
    dragged.insert("dragging", false);
    write("notes.json", dragged);
    EXPECT_FALSE(magnet().receiving(rect, area)) << "resting";
}

// The slot offered is below the sibling: its bottom at 300 + 64 = 364 plus an 8-point gap gives y
// 372. It is returned flipped into system coordinates, with the sibling's edge.
TEST_F(SuiteDirectory, TheTargetIsInSystemCoordinates) {
    magnet();
    write("notes.json", sibling("notes"));
    const std::optional<SuiteTarget> target =
        magnet().target(suiteToSystem(Rect(0, 390, 26, 64)), Rect(0, 0, 1920, 1055), false, false);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->bounds, suiteToSystem(Rect(0, 372, 26, 64)));
    EXPECT_EQ(target->edge, DockEdge::left);
}

struct LayoutCase {
    const char* name;
    std::vector<ScreenDescription> screens;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

class SuiteLayouts : public SuiteDirectory, public ::testing::WithParamInterface<LayoutCase> {};

// Suite coordinates start at the primary display's top-left corner whatever the desktop's own
// origin: the same handle on the primary's left edge is written, and a sibling beside it is
// placed, alike in every layout.
TEST_P(SuiteLayouts, CountFromThePrimaryDisplaysTopLeftCorner) {
    // Replaced before the magnet exists, so its first write already uses this layout. Each case
    // lists the primary first, which is what front() relies on.
    screens.descriptions = GetParam().screens;
    const Rect primary = screens.descriptions.front().frame;
    // Suite to system for this layout. In primary_right_of_another, suite (0, 390, 26, 64) becomes
    // x 1920 and y 1080 − 454 = 626, while the file still says x 0 and y 390.
    const auto onPrimary = [&](const Rect& suite) {
        return Rect(suite.minX() + primary.minX(), primary.maxY() - suite.maxY(), suite.width(),
                    suite.height());
    };
    own.bounds = onPrimary(Rect(0, 390, 26, 64));
    own.area = onPrimary(kSuiteArea);

    magnet();
    EXPECT_EQ(ownFile().value("bounds").toObject(), rectObject(Rect(0, 390, 26, 64)));
    EXPECT_EQ(ownFile().value("area").toObject(), rectObject(kSuiteArea));

    write("notes.json", sibling("notes"));
    const std::optional<SuiteTarget> target = magnet().target(own.bounds, own.area, false, false);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->bounds, onPrimary(Rect(0, 372, 26, 64)));
}

// The name generator turns each case's name into the gtest parameter name.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SuiteLayouts,
    ::testing::Values(
        LayoutCase{"primary_alone",
                   {{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1055), 1, "primary"}}},
        // The desktop's origin is the other display's corner: the primary starts at x = 1920.
        LayoutCase{"primary_right_of_another",
                   {{Rect(1920, 0, 1920, 1080), Rect(1920, 0, 1920, 1055), 1, "primary"},
                    {Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080), 1, "left"}}},
        // A taller display on the left, the primary below its top.
        LayoutCase{"primary_lower_right_of_a_taller_one",
                   {{Rect(2560, 0, 1920, 1080), Rect(2560, 0, 1920, 1055), 1, "primary"},
                    {Rect(0, -360, 2560, 1440), Rect(0, -360, 2560, 1440), 1, "left"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// close() deletes our file and stops both the tick and the watch. Two seconds on, no tick has
// brought the file back.
TEST_F(SuiteDirectory, ClosingRemovesOnlyItsOwnSessionsFileAndStops) {
    magnet();
    magnet().close();
    EXPECT_FALSE(QFile::exists(directory + "/zovizadud.json"));
    EXPECT_FALSE(magnet().isTicking());
    EXPECT_FALSE(magnet().isWatching());
    clock.advance(2s);
    EXPECT_FALSE(QFile::exists(directory + "/zovizadud.json")) << "no tick after close";

    // Another copy of the application wrote the file since: it stays.
    magnet_.reset();
    // A fresh magnet publishes again under a new session. The test then overwrites the file with
    // another session, and destroying this magnet leaves that file in place.
    magnet();
    QJsonObject other = ownFile();
    other.insert("session", "another-copy");
    write("zovizadud.json", other);
    magnet_.reset();
    EXPECT_TRUE(QFile::exists(directory + "/zovizadud.json"));
    EXPECT_EQ(ownFile().value("session"), QJsonValue("another-copy"));
}

TEST_F(SuiteDirectory, TheDirectoryWatchReadsThePartnerAtOnce) {
    magnet();
    ASSERT_TRUE(magnet().isWatching());
    // Fills the 120 ms cache with "no partner". The fake clock never lets that cache expire, so
    // only the real directory watch can make the partner's file be read.
    magnet().readPeer();
    QJsonObject partner = sibling("notes");
    // Ten ms ahead of our wall clock and above our activeAt of 0, so reading it fires one
    // activation. waitUntil spins the event loop for up to 5000 ms while it waits.
    partner.insert("activeAt", now() + 10);
    // As siblings write: a new name renamed into place.
    write(".notes.tmp", partner);
    ASSERT_TRUE(QFile::rename(directory + "/.notes.tmp", directory + "/notes.json"));
    // The fake clock stands still: only the watch can bring it in.
    EXPECT_TRUE(test::waitUntil([&] { return activations == 1; }, 5000));
}

}  // namespace
}  // namespace pilo
