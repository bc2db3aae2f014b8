/*
 * Tests NativeUpdater against scripted fakes. FakeTransport plays the service's manifest answer
 * and package download, and RecordingHost turns every host call into comparable text. Harness
 * wires these to a FakeClock and one work queue that stands for both the background threads and
 * the main thread, so nothing runs until settle() drains the queue in order. The tests follow the
 * check timer, each check outcome, download progress, package reuse and retry, installing,
 * restoring at launch and the cleanup of apply folders. ThreadedHarness instead runs background
 * work on real threads, to show that close ends a request in flight and waits for staging to stop.
 */
#include "update/native_updater.h"

#include "fakes/fake_clock.h"
#include "install/app_instance_lock.h"
#include "platform/crypto.h"
#include "platform/gateway_error.h"
#include "update/update_texts.h"
#include "update_test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace pilo::test {
namespace {

using namespace std::chrono_literals;

// The service as a test scripts it: one manifest answer and the package bytes, with faults.
class FakeTransport : public UpdateTransport {
  public:
    // Each call records the path and returns a copy of the scripted manifest. A body longer than
    // bodyLimit is cut to bodyLimit + 1 bytes and flagged, so the caller can tell it overran
    // rather than fitting exactly. ManifestTooLarge relies on this with 128001 spaces.
    HttpsOutcome get(const QString& path, qint64 bodyLimit) override {
        requests.append(path);
        HttpsOutcome outcome = manifest;
        if (outcome.body.size() > bodyLimit) {
            outcome.body.truncate(bodyLimit + 1);
            outcome.bodyOverLimit = true;
        }
        return outcome;
    }
    // Writes the scripted package to the destination file. tooLarge leaves the file empty and only
    // sets the flag. failHalfWay writes the first half and reports a transport error once, then
    // clears itself so the next download succeeds.
    HttpsOutcome download(const QString& path, const QString& destination) override {
        downloads.append(path);
        HttpsOutcome outcome;
        outcome.kind = HttpsOutcome::Kind::response;
        outcome.httpStatus = 200;
        QFile file(destination);
        // If the destination cannot be opened, the result is a default-constructed outcome, not
        // the 200 response set up above.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
        if (tooLarge) {
            outcome.downloadTooLarge = true;
            return outcome;
        }
        // A connection lost half-way leaves half of the bytes behind.
        if (failHalfWay) {
            file.write(package.left(package.size() / 2));
        } else {
            // The bytes arrive in quarters; the test looks in between.
            const qsizetype quarter = package.size() / 4;
            for (int i = 0; i < 4; ++i) {
                file.write(package.mid(i * quarter, i == 3 ? -1 : quarter));
                file.flush();
                // onChunk runs after each flush, so whatever it does, such as advancing the clock,
                // sees the file at 25, 50, 75 and 100 percent.
                if (onChunk) onChunk();
            }
        }
        if (failHalfWay) {
            outcome.kind = HttpsOutcome::Kind::transportError;
            failHalfWay = false;
        }
        return outcome;
    }

    HttpsOutcome manifest;
    QByteArray package;
    bool failHalfWay = false;
    bool tooLarge = false;
    std::function<void()> onChunk;
    QStringList requests;
    QStringList downloads;
};

// Records each host call as text the tests compare directly. States become the state name with an
// optional " version", and error statuses get a "! " prefix.
class RecordingHost : public UpdaterHost {
  public:
    void setUpdateState(UpdateState state, const std::optional<QString>& version) override {
        states.append(updateStateName(state) +
                      (version ? QStringLiteral(" ") + *version : QString()));
    }
    void setStatus(const QString& text, bool error) override {
        statuses.append((error ? QStringLiteral("! ") : QString()) + text);
    }
    bool operationRunning() override { return busy; }
    void saveUpdateSession() override {
        // With sessionFails set, saving throws an Error; UnsavedSessionCancelsTheInstall uses this
        // to check that the install is called off.
        if (sessionFails) throw Error(QStringLiteral("File"), 1, QStringLiteral("磁盘已满"));
        ++sessionsSaved;
    }
    void removeUpdateSession() override { ++sessionsRemoved; }
    void showUpdateAlert(const QString& message, const QString& info) override {
        alerts.append(message + QStringLiteral(": ") + info);
    }
    void terminate() override { ++terminations; }

    QString lastState() const { return states.isEmpty() ? QString() : states.last(); }

    QStringList states;
    QStringList statuses;
    QStringList alerts;
    bool busy = false;
    bool sessionFails = false;
    int sessionsSaved = 0;
    int sessionsRemoved = 0;
    int terminations = 0;
};

// The package is "package of version 1.0.1 " repeated 100 times, 2500 bytes. The file entry
// carries that size and the SHA-256 hex digest, and the constructor offers version 1.0.1 signed by
// the test signer before building the updater.
struct Harness {
    Harness() {
        transport = std::make_shared<FakeTransport>();
        transport->package = QByteArray("package of version 1.0.1 ").repeated(100);
        file = NativeRelease::File{
            NativeRelease::packageName(QStringLiteral("1.0.1"), kTestArch),
            transport->package.size(),
            QString::fromLatin1(
                QCryptographicHash::hash(transport->package, QCryptographicHash::Sha256).toHex())};
        offer(QStringLiteral("1.0.1"));
        makeUpdater();
    }

    // A new updater on the same folder, as at the next launch.
    void makeUpdater() {
        // Both background and toMain append to the same deque. Work therefore runs only in
        // settle(), strictly first in, first out, and a hop back to the main thread runs after
        // anything queued before it.
        updater = std::make_unique<NativeUpdater>(
            UpdaterEnvironment{
                .supportFolder = folder.path(),
                .currentVersion = QStringLiteral("1.0.0"),
                .arch = kTestArch,
                .transport = transport,
                .releaseKey = [this]() -> std::optional<QByteArray> {
                    // With keyPresent false the updater gets no key, which the KeyMissing row
                    // expects to end as a failed check. Otherwise twelve 0x30 bytes are put before
                    // the signer's public key.
                    if (!keyPresent) return std::nullopt;
                    return QByteArray(12, '\x30') + signer.publicKey;
                },
                .clock = clock,
                .background = [this](std::function<void()> fn) { work.push_back(std::move(fn)); },
                .toMain = [this](std::function<void()> fn) { work.push_back(std::move(fn)); },
                .stage =
                    [this](const QString& image, const NativeRelease::File& staged,
                           const QString& version, const QByteArray&, const QByteArray&,
                           UpdateOrigin origin) {
                        // Stores "version user" or "version auto" for the table rows, and checks
                        // that the image handed over matches the file entry by size and digest.
                        // The returned plan path "/plans/<version>/plan.json" is what the discards
                        // and applies lists are later compared against.
                        stages.append(version + (origin == UpdateOrigin::user ? " user" : " auto"));
                        EXPECT_TRUE(validFile(image, staged));
                        if (stageFails) throw GatewayError(update_texts::kToolFailed);
                        return QStringLiteral("/plans/") + version + QStringLiteral("/plan.json");
                    },
                .discard = [this](const QString& plan) { discards.append(plan); },
                .startApply =
                    [this](const QString& plan, const QString& version, const QByteArray&,
                           const QByteArray&) {
                        applies.append(plan + QStringLiteral(" ") + version);
                        // applyFails throws the helper-not-ready gateway error, whose text
                        // FailedInstallDiscardsAndAlerts expects in the alert.
                        if (applyFails) throw GatewayError(updater_texts::kHelperNotReady);
                    },
                .launchPlan = launchPlan,
                .processRunsFrom =
                    [this](const QString& folder) {
                        // Only the folder's last path component is matched, so runningFrom lists
                        // bare folder names such as "apply-running".
                        return runningFrom.contains(QFileInfo(folder).fileName());
                    },
            },
            host);
    }

    // The offered entry keeps the real package's size and digest and changes only the name.
    // Offering "1.0.0" or "0.9.9" therefore still points at valid bytes, and only the version
    // decides the outcome.
    void offer(const QString& version) {
        NativeRelease::File offered = file;
        offered.name = NativeRelease::packageName(version, kTestArch);
        transport->manifest.kind = HttpsOutcome::Kind::response;
        transport->manifest.httpStatus = 200;
        transport->manifest.body = signer.envelope(version, offered, kTestArch);
    }
    // A newer version of another release series: not an update for this build.
    void offerOtherSeries(const QString& version) {
        // The payload is built by hand with its own releaseSeries value and signed with the same
        // key. The signature is therefore valid, and the OtherReleaseSeries row shows that the
        // series alone makes a newer version count as no update.
        const QJsonObject release{
            {"version", version},
            {"releaseSeries", "20990101-public-9"},
            {"files",
             QJsonObject{{NativeRelease::platformKey(kTestArch),
                          QJsonObject{{"name", NativeRelease::packageName(version, kTestArch)},
                                      {"size", file.size},
                                      {"sha256", file.sha256}}}}}};
        const QByteArray payload = QJsonDocument(release).toJson(QJsonDocument::Compact);
        const QByteArray signature = *crypto::ed25519Sign(*signer.key, payload);
        transport->manifest.body =
            QJsonDocument(QJsonObject{{"payload", QString::fromUtf8(payload)},
                                      {"signature", QString::fromLatin1(signature.toBase64())}})
                .toJson(QJsonDocument::Compact);
    }
    // Runs the background work and the hops back to the main thread until nothing is left.
    void settle() {
        // The task is moved out and popped before it runs, because running it may push more work
        // onto the same deque.
        while (!work.empty()) {
            auto fn = std::move(work.front());
            work.pop_front();
            fn();
        }
    }
    void checkNow(bool manual) {
        updater->check(manual);
        settle();
    }
    QString packagePath() const {
        return QDir(NativeAutoUpdate::updatesFolder(folder.path())).filePath(file.name);
    }

    QTemporaryDir folder;
    ReleaseSigner signer;
    NativeRelease::File file;
    std::shared_ptr<FakeTransport> transport;
    RecordingHost host;
    FakeClock clock;
    std::deque<std::function<void()>> work;
    QStringList stages;
    QStringList discards;
    QStringList applies;
    // The launch's own plan, and the apply folders a process runs from (by name).
    QString launchPlan;
    QStringList runningFrom;
    bool keyPresent = true;
    bool stageFails = false;
    bool applyFails = false;
    std::unique_ptr<NativeUpdater> updater;
};

// A 503 answer makes every check fail without downloading, and installOnStartup is off, so only
// the timer's requests are counted. The first check goes out exactly 4 s after start: 3999 ms
// sends nothing, and one more millisecond sends one. Later checks come every 10 minutes.
TEST(NativeUpdaterTimer, ChecksFourSecondsAfterStartThenEveryTenMinutes) {
    Harness h;
    h.updater->installOnStartup = false;
    h.transport->manifest.httpStatus = 503;
    h.updater->start();
    const auto sent = [&h](std::chrono::milliseconds after) {
        h.clock.advance(after);
        h.settle();
        return h.transport->requests.size();
    };
    EXPECT_EQ(sent(3999ms), 0);
    EXPECT_EQ(sent(1ms), 1);
    EXPECT_EQ(sent(10min - 1ms), 1);
    EXPECT_EQ(sent(1ms), 2);
    // The timer fires while a check is still in flight: that firing sends nothing, and the
    // next one is armed as usual.
    h.clock.advance(10min);
    // The first firing's check is still queued, since nothing was settled, when the second firing
    // comes. That second firing sends nothing but keeps the timer armed, so settling yields 3
    // requests and the next 10 minutes yield 4.
    h.clock.advance(10min);
    EXPECT_TRUE(h.updater->hasCheckTimer());
    EXPECT_EQ(sent(0ms), 3);
    EXPECT_EQ(sent(10min), 4);
    EXPECT_EQ(h.transport->requests.first(), QStringLiteral("updates/latest.json"));
    h.updater->close();
    EXPECT_FALSE(h.updater->hasCheckTimer());
}

// One table row: how to arrange the harness, whether the check is manual, and the states,
// non-progress statuses and staging records expected in order.
struct CheckCase {
    const char* name;
    std::function<void(Harness&)> arrange;
    bool manual;
    QStringList states;
    QStringList statuses;
    QStringList stages;
};

class NativeUpdaterCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(NativeUpdaterCheck, StatesMessagesAndStaging) {
    Harness h;
    // With installOnStartup off, a staged update stops at "ready" instead of going on to install
    // and terminate.
    h.updater->installOnStartup = false;
    GetParam().arrange(h);
    h.checkNow(GetParam().manual);
    EXPECT_EQ(h.host.states, GetParam().states);
    QStringList statuses = h.host.statuses;
    // The download's percentages come and go; the table names the outcome.
    statuses.removeIf([](const QString& text) { return text.endsWith('%'); });
    EXPECT_EQ(statuses, GetParam().statuses);
    EXPECT_EQ(h.stages, GetParam().stages);
    // After the check has settled, none of the busy flags may be left set, whatever the outcome.
    EXPECT_FALSE(h.updater->checking || h.updater->downloading || h.updater->installing);
}

// BadSignature edits the signed body after signing, so the signature no longer matches.
// PackageOverCap ends in "error" without a version, while StagingFails keeps "error 1.0.1".
// Automatic checks never set a status unless they fail.
INSTANTIATE_TEST_SUITE_P(
    Table, NativeUpdaterCheck,
    testing::Values(
        CheckCase{"NoUpdateManual",
                  [](Harness& h) { h.offer(QStringLiteral("1.0.0")); },
                  true,
                  {"checking", "idle"},
                  {updater_texts::kUpToDate},
                  {}},
        CheckCase{"NoUpdateAutomaticIsSilent",
                  [](Harness& h) { h.offer(QStringLiteral("1.0.0")); },
                  false,
                  {"checking", "idle"},
                  {},
                  {}},
        CheckCase{"OlderVersion",
                  [](Harness& h) { h.offer(QStringLiteral("0.9.9")); },
                  true,
                  {"checking", "idle"},
                  {updater_texts::kUpToDate},
                  {}},
        CheckCase{"OtherReleaseSeries",
                  [](Harness& h) { h.offerOtherSeries(QStringLiteral("2.0.0")); },
                  true,
                  {"checking", "idle"},
                  {updater_texts::kUpToDate},
                  {}},
        CheckCase{"NewerAutomatic",
                  [](Harness&) {},
                  false,
                  {"checking", "downloading 1.0.1", "preparing 1.0.1", "ready 1.0.1"},
                  {},
                  {"1.0.1 auto"}},
        CheckCase{"NewerManual",
                  [](Harness&) {},
                  true,
                  {"checking", "downloading 1.0.1", "preparing 1.0.1", "ready 1.0.1"},
                  {updater_texts::kReady},
                  {"1.0.1 user"}},
        CheckCase{"BadSignature",
                  [](Harness& h) { h.transport->manifest.body.replace("1.0.1", "1.0.2"); },
                  true,
                  {"checking", "error"},
                  {"! " + update_texts::kSignatureInvalid},
                  {}},
        CheckCase{"ServiceDown",
                  [](Harness& h) { h.transport->manifest.httpStatus = 500; },
                  true,
                  {"checking", "error"},
                  {"! " + updater_texts::kCheckFailed},
                  {}},
        CheckCase{"ManifestTooLarge",
                  [](Harness& h) { h.transport->manifest.body = QByteArray(128'001, ' '); },
                  true,
                  {"checking", "error"},
                  {"! " + updater_texts::kCheckFailed},
                  {}},
        CheckCase{"KeyMissing",
                  [](Harness& h) { h.keyPresent = false; },
                  true,
                  {"checking", "error"},
                  {"! " + updater_texts::kCheckFailed},
                  {}},
        CheckCase{"PackageOverCap",
                  [](Harness& h) { h.transport->tooLarge = true; },
                  true,
                  {"checking", "downloading 1.0.1", "error"},
                  {"! " + updater_texts::kDownloadFailed},
                  {}},
        CheckCase{"StagingFails",
                  [](Harness& h) { h.stageFails = true; },
                  true,
                  {"checking", "downloading 1.0.1", "preparing 1.0.1", "error 1.0.1"},
                  {"! " + update_texts::kToolFailed},
                  {"1.0.1 user"}}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// A manual check shows how far the download is, read from the growing file four times a second,
// and the outcome replaces it; an automatic one shows nothing.
TEST(NativeUpdater, ManualDownloadShowsItsPercentageUntilTheOutcome) {
    // Each quarter written advances the clock by 250 ms, so one progress tick falls between
    // writes. With 625 of 2500 bytes per quarter, the manual run shows 0, 25, 50, 75 and 100
    // percent, then the ready text.
    for (const bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "manual" : "automatic");
        Harness h;
        h.updater->installOnStartup = false;
        h.transport->onChunk = [&h] { h.clock.advance(250ms); };
        h.checkNow(manual);
        if (!manual) {
            EXPECT_TRUE(h.host.statuses.isEmpty());
            continue;
        }
        const QString progress = updater_texts::kDownloadProgress;
        EXPECT_EQ(h.host.statuses,
                  (QStringList{progress.arg(0), progress.arg(25), progress.arg(50),
                               progress.arg(75), progress.arg(100), updater_texts::kReady}));
        // Ten further seconds add no status, so the progress ticks must have stopped once the
        // outcome was shown.
        h.clock.advance(10s);
        EXPECT_EQ(h.host.statuses.last(), updater_texts::kReady) << "the ticks stopped";
    }
}

TEST(NativeUpdater, BrokenManifestReportsTheDecodingError) {
    Harness h;
    // Truncated JSON. The status must be an error with text after the "! " prefix, whatever the
    // decoder's message is.
    h.transport->manifest.body = "{\"payload\":";
    h.checkNow(true);
    ASSERT_EQ(h.host.statuses.size(), 1);
    EXPECT_TRUE(h.host.statuses.first().startsWith("! "));
    EXPECT_GT(h.host.statuses.first().size(), 2);
    EXPECT_EQ(h.host.lastState(), QStringLiteral("error"));
}

TEST(NativeUpdater, ReusesAValidDownloadedPackageAndReplacesAWrongOne) {
    Harness h;
    h.updater->installOnStartup = false;
    // A file with the exact package bytes already sits where the download would go, so the check
    // stages it without downloading.
    QDir().mkpath(NativeAutoUpdate::updatesFolder(h.folder.path()));
    QFile present(h.packagePath());
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    present.write(h.transport->package);
    present.close();
    h.checkNow(false);
    EXPECT_TRUE(h.transport->downloads.isEmpty());
    EXPECT_EQ(h.host.lastState(), QStringLiteral("ready 1.0.1"));

    // The right size with a wrong digest is fetched again.
    Harness other;
    other.updater->installOnStartup = false;
    QDir().mkpath(NativeAutoUpdate::updatesFolder(other.folder.path()));
    QFile wrong(other.packagePath());
    ASSERT_TRUE(wrong.open(QIODevice::WriteOnly));
    // 2500 'x' bytes give the right size with the wrong digest. The updater must download again to
    // "updates/<name>" and end with a valid file.
    wrong.write(QByteArray(other.transport->package.size(), 'x'));
    wrong.close();
    other.checkNow(false);
    EXPECT_EQ(other.transport->downloads,
              QStringList{QStringLiteral("updates/") + other.file.name});
    EXPECT_TRUE(validFile(other.packagePath(), other.file));
    EXPECT_EQ(other.host.lastState(), QStringLiteral("ready 1.0.1"));
}

// An automatic check at 4 s fails half-way. It sets no status, leaves no partial package, and
// clears installOnStartup. The timer's check 10 minutes later downloads again and reaches "ready"
// without applying, and the signed manifest is kept at manifestPath byte for byte.
TEST(NativeUpdater, DownloadFailingHalfWayIsRetriedAtTheNextCheck) {
    Harness h;
    h.transport->failHalfWay = true;
    h.updater->start();
    h.clock.advance(4s);
    h.settle();
    EXPECT_EQ(h.host.lastState(), QStringLiteral("error"));
    EXPECT_TRUE(h.host.statuses.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(h.packagePath()));
    EXPECT_FALSE(h.updater->installOnStartup);
    h.clock.advance(10min);
    h.settle();
    EXPECT_EQ(h.transport->downloads.size(), 2);
    EXPECT_EQ(h.host.lastState(), QStringLiteral("ready 1.0.1"));
    EXPECT_TRUE(h.applies.isEmpty());  // found later in the run: only prepared
    QFile manifest(h.updater->manifestPath());
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    EXPECT_EQ(manifest.readAll(), h.transport->manifest.body);
}

// installOnStartup keeps its default here, so the first staged update installs at once. The
// session is saved once, the plan is applied, the host is terminated once, and close leaves the
// staged plan in place.
TEST(NativeUpdater, FirstUpdateAfterLaunchInstallsAtOnce) {
    Harness h;
    h.checkNow(false);
    // mid(3) skips "checking", "downloading 1.0.1" and "preparing 1.0.1".
    EXPECT_EQ(h.host.states.mid(3), (QStringList{"ready 1.0.1", "installing 1.0.1"}));
    EXPECT_EQ(h.host.sessionsSaved, 1);
    EXPECT_EQ(h.applies, QStringList{"/plans/1.0.1/plan.json 1.0.1"});
    EXPECT_EQ(h.host.terminations, 1);
    h.updater->close();
    EXPECT_TRUE(h.discards.isEmpty());  // the apply mode needs the staged update
}

// Once ready, a manual check installs instead of asking the service again. While the host reports
// a running operation, it only shows the wait message and stays "ready". The request count stays
// at the first check's one.
TEST(NativeUpdater, ManualCheckWhileReadyInstallsWithoutARequest) {
    Harness h;
    h.updater->installOnStartup = false;
    h.checkNow(false);
    h.host.busy = true;
    h.checkNow(true);
    EXPECT_EQ(h.host.statuses.last(), "! " + updater_texts::kWaitForOperation);
    EXPECT_EQ(h.host.lastState(), QStringLiteral("ready 1.0.1"));
    h.host.busy = false;
    h.checkNow(true);
    EXPECT_EQ(h.transport->requests.size(), 1);
    EXPECT_EQ(h.host.terminations, 1);
}

// A failing apply alerts with the not-started text and the gateway message, removes the saved
// session, discards the staged plan, clears ready, and leaves "error 1.0.1".
TEST(NativeUpdater, FailedInstallDiscardsAndAlerts) {
    Harness h;
    h.updater->installOnStartup = false;
    h.applyFails = true;
    h.checkNow(false);
    h.updater->install();
    h.settle();
    EXPECT_EQ(h.host.alerts,
              QStringList{updater_texts::kNotStarted + ": " + updater_texts::kHelperNotReady});
    EXPECT_EQ(h.host.sessionsRemoved, 1);
    EXPECT_EQ(h.discards, QStringList{"/plans/1.0.1/plan.json"});
    EXPECT_FALSE(h.updater->ready);
    EXPECT_EQ(h.host.lastState(), QStringLiteral("error 1.0.1"));
}

// If the session cannot be saved, the install stops before startApply: an error status, still
// "ready", nothing applied.
TEST(NativeUpdater, UnsavedSessionCancelsTheInstall) {
    Harness h;
    h.updater->installOnStartup = false;
    h.host.sessionFails = true;
    h.checkNow(false);
    h.updater->install();
    h.settle();
    EXPECT_EQ(h.host.statuses.last(), "! " + updater_texts::kSessionNotSaved);
    EXPECT_EQ(h.host.lastState(), QStringLiteral("ready 1.0.1"));
    EXPECT_TRUE(h.applies.isEmpty());
}

TEST(NativeUpdater, OlderOfferAfterStagingDiscardsTheStagedUpdate) {
    Harness h;
    h.updater->installOnStartup = false;
    h.checkNow(false);
    // A failed check does not drop the staged update. Only an offer older than the staged one
    // discards its plan and returns to "idle".
    h.transport->manifest.httpStatus = 500;
    h.checkNow(false);
    EXPECT_EQ(h.host.lastState(), QStringLiteral("ready 1.0.1"));  // survives a failed check
    h.offer(QStringLiteral("0.9.0"));
    h.checkNow(false);
    EXPECT_EQ(h.host.lastState(), QStringLiteral("idle"));
    EXPECT_EQ(h.discards, QStringList{"/plans/1.0.1/plan.json"});
    EXPECT_FALSE(h.updater->ready);
}

// A second updater on the first run's support folder finds the package and manifest already there.
// It restages and installs without any request or download, keeps the current package, and removes
// the stale older package and its ".download" file.
TEST(NativeUpdater, RestoreRestagesAnEarlierDownloadAndInstalls) {
    Harness h;
    h.updater->installOnStartup = false;
    h.checkNow(false);
    h.updater->close();
    Harness next;
    // The same support folder: the package and manifest of the earlier run.
    next.updater = nullptr;
    NativeUpdater updater(
        UpdaterEnvironment{
            .supportFolder = h.folder.path(),
            .currentVersion = QStringLiteral("1.0.0"),
            .arch = kTestArch,
            .transport = next.transport,
            .releaseKey = [&]() -> std::optional<QByteArray> { return h.signer.publicKey; },
            .clock = next.clock,
            .background = [&](std::function<void()> fn) { next.work.push_back(std::move(fn)); },
            .toMain = [&](std::function<void()> fn) { next.work.push_back(std::move(fn)); },
            .stage = [&](const QString&, const NativeRelease::File&, const QString& version,
                         const QByteArray&, const QByteArray&,
                         UpdateOrigin) { return QStringLiteral("/plans/") + version; },
            .discard = {},
            .startApply = [&](const QString& plan, const QString&, const QByteArray&,
                              const QByteArray&) { next.applies.append(plan); },
            .launchPlan = {},
            .processRunsFrom = {},
        },
        next.host);
    // An older package and an unfinished download beside it are of no use any more.
    const QString updates = NativeAutoUpdate::updatesFolder(h.folder.path());
    const QString older = updates + "/" + NativeRelease::packageName("1.0.0", kTestArch);
    // Empty files are enough: only their names mark them as an older package and an unfinished
    // download.
    for (const QString& path : {older, older + ".download"}) {
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    updater.restore();
    next.settle();
    EXPECT_TRUE(next.transport->requests.isEmpty());
    EXPECT_TRUE(next.transport->downloads.isEmpty());
    EXPECT_EQ(next.applies, QStringList{"/plans/1.0.1"});
    EXPECT_EQ(next.host.terminations, 1);
    EXPECT_TRUE(QFileInfo::exists(h.packagePath()));
    EXPECT_FALSE(QFileInfo::exists(older));
    EXPECT_FALSE(QFileInfo::exists(older + ".download"));
}

// The launch after an update removes what the update left: its package, now the running
// version's, and apply folders nothing will use again (the new version started, the apply mode
// ended without its start, or staging was killed or its process is gone), unless this launch
// comes from one (its apply mode may still be watching), a process still runs from one, a staging
// run holds one's lock, or the process that staged one still runs.
TEST(NativeUpdater, TheLaunchAfterAnUpdateRemovesWhatTheUpdateLeft) {
    // The manifest and package written here are for 1.0.0, the version this launch runs. The
    // package is expected to go, while the manifest stays.
    Harness h;
    const QString updates = NativeAutoUpdate::updatesFolder(h.folder.path());
    ASSERT_TRUE(QDir().mkpath(updates));
    h.offer(QStringLiteral("1.0.0"));  // what this launch runs
    QFile manifest(h.updater->manifestPath());
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(h.transport->manifest.body);
    manifest.close();
    QFile package(updates + "/" + NativeRelease::packageName("1.0.0", kTestArch));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(h.transport->package);
    package.close();

    // What each folder holds: the markers of an apply, or a plan (whose staging process runs or
    // is gone), or nothing yet, while a staging run holds it or after one was killed.
    enum class Held { started, ready, stagedLive, stagedGone, nothing, beingStaged };
    // One apply folder: what it holds, and whether restore is expected to discard its plan.
    struct Folder {
        const char* name;
        Held held;
        bool removed;
    };
    const Folder folders[] = {
        {"apply-done", Held::started, true},
        {"apply-launch", Held::started, false},
        {"apply-running", Held::started, false},
        {"apply-unconfirmed", Held::ready, true},
        {"apply-unconfirmed-running", Held::ready, false},
        {"apply-done-too", Held::started, true},
        {"apply-staged", Held::stagedLive, false},
        {"apply-staged-gone", Held::stagedGone, true},
        {"apply-killed", Held::nothing, true},
        {"apply-staging", Held::beingStaged, false},
    };
    // The PID of a process that has already ended, for the staged-gone folder's plan.
    qint32 gone = 0;
    {
        QProcess ended;
        ended.start(QStringLiteral("true"));
        ASSERT_TRUE(ended.waitForStarted());
        gone = static_cast<qint32>(ended.processId());
        ASSERT_TRUE(ended.waitForFinished());
    }
    std::vector<std::unique_ptr<AppInstanceLock>> stagingLocks;
    for (const Folder& folder : folders) {
        const QString plan = updates + "/" + folder.name + "/plan.json";
        ASSERT_TRUE(QDir().mkpath(QFileInfo(plan).path()));
        switch (folder.held) {
            // Started folders also get the plan and the ready marker, through the fallthrough.
            case Held::started:
                QFile(NativeUpdatePlan::startMarkerPath(plan)).open(QIODevice::WriteOnly);
                [[fallthrough]];
            case Held::ready:
                QFile(plan).open(QIODevice::WriteOnly);
                QFile(NativeUpdatePlan::readyMarkerPath(plan)).open(QIODevice::WriteOnly);
                break;
            case Held::stagedLive:
            case Held::stagedGone:
                // stagedLive records this test's own PID, a process that is certainly running;
                // stagedGone records the ended one.
                NativeUpdatePlan{
                    folder.held == Held::stagedLive ? static_cast<qint32>(::getpid()) : gone,
                    "1.0.1",
                    kTestArch,
                    "/nowhere/墨舟.app",
                    "/nowhere/.pilo-update-1.app",
                    "/nowhere/.pilo-previous-1.app",
                    "envelope",
                    "key",
                    "token"}
                    .write(plan);
                break;
            // An empty folder, as left when staging was killed before writing anything.
            case Held::nothing:
                break;
            case Held::beingStaged:
                // The staging lock stays held in stagingLocks until the test ends, so restore sees
                // a staging run in progress.
                stagingLocks.push_back(std::make_unique<AppInstanceLock>(
                    QFileInfo(plan).path(), NativeUpdatePlan::stagingLockName()));
                ASSERT_TRUE(stagingLocks.back()->acquire());
                break;
        }
    }
    // apply-launch is this launch's own plan, and the two runningFrom names are folders a process
    // still runs from. All three are kept even though they hold start or ready markers.
    h.launchPlan = updates + "/apply-launch/plan.json";
    h.runningFrom = {"apply-running", "apply-unconfirmed-running"};
    h.makeUpdater();
    h.updater->restore();
    h.settle();

    QStringList discarded;
    // Each discarded plan is reduced to its folder's name, so it can be compared with the table
    // regardless of full paths.
    for (const QString& plan : h.discards)
        discarded << QFileInfo(QFileInfo(plan).path()).fileName();
    discarded.sort();
    QStringList expected;
    for (const Folder& folder : folders) {
        if (folder.removed) expected << folder.name;
    }
    expected.sort();
    EXPECT_EQ(discarded, expected);
    EXPECT_FALSE(package.exists());
    EXPECT_TRUE(manifest.exists()) << "the next check replaces it";
    // Restore here only cleans up: nothing is staged and no state is reported.
    EXPECT_TRUE(h.stages.isEmpty());
    EXPECT_TRUE(h.host.states.isEmpty());
}

}  // namespace
}  // namespace pilo::test

namespace pilo::test {
namespace {

// Background work on real threads, as in the application; the hops back to the main thread are
// run by the test.
struct ThreadedHarness {
    // Each background task gets its own jthread. Hops to the main thread are queued under the
    // mutex and run only by runUntil, on the test's thread.
    ThreadedHarness() {
        offered.offer(QStringLiteral("1.0.1"));
        updater = std::make_unique<NativeUpdater>(
            UpdaterEnvironment{
                .supportFolder = offered.folder.path(),
                .currentVersion = QStringLiteral("1.0.0"),
                .arch = kTestArch,
                .transport = transport,
                .releaseKey = [this]() -> std::optional<QByteArray> {
                    return QByteArray(12, '\x30') + offered.signer.publicKey;
                },
                .clock = offered.clock,
                .background =
                    [this](std::function<void()> fn) { threads.emplace_back(std::move(fn)); },
                .toMain =
                    [this](std::function<void()> fn) {
                        std::lock_guard lock(mutex);
                        main.push_back(std::move(fn));
                    },
                .stage =
                    [this](const QString&, const NativeRelease::File&, const QString&,
                           const QByteArray&, const QByteArray&, UpdateOrigin) {
                        stageStarted = true;
                        // Long staging: it ends when the updater stops it.
                        const auto deadline = std::chrono::steady_clock::now() + 5s;
                        while (!stopping->load() && std::chrono::steady_clock::now() < deadline) {
                            std::this_thread::sleep_for(1ms);
                        }
                        stageEnded = true;
                        throw GatewayError(update_texts::kToolFailed);
                        return QString();
                    },
                .discard = [](const QString&) {},
                .startApply = {},
                .launchPlan = {},
                .processRunsFrom = [](const QString&) { return false; },
                .stopping = stopping,
            },
            offered.host);
    }
    // The updater goes first; clearing the vector then joins every jthread, waiting for background
    // work still running.
    ~ThreadedHarness() {
        updater.reset();
        threads.clear();
    }
    // Runs the hops back to the main thread until the condition holds.
    bool runUntil(const std::function<bool()>& condition) {
        // The queue is swapped out under the lock and run outside it, so a hop that posts another
        // hop does not block on the mutex. Gives up after 10 s and returns whether the condition
        // finally holds.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            std::deque<std::function<void()>> due;
            {
                std::lock_guard lock(mutex);
                due.swap(main);
            }
            for (auto& fn : due) fn();
            std::this_thread::sleep_for(1ms);
        }
        return condition();
    }

    // A service whose manifest request trickles until the transfer is ended.
    class TricklingTransport : public FakeTransport {
      public:
        // When trickling, the call blocks until invalidate() is called or 5 s pass, then returns a
        // default outcome. started and finished are atomics because the test reads them from
        // another thread.
        HttpsOutcome get(const QString& path, qint64 bodyLimit) override {
            if (!trickle) return FakeTransport::get(path, bodyLimit);
            std::unique_lock lock(mutex_);
            started = true;
            // The predicate form returns at once if invalidate came first, so an early invalidate
            // is not lost.
            ended_.wait_for(lock, 5s, [this] { return invalidated; });
            finished = true;
            return HttpsOutcome{};
        }
        // Sets the flag under the same mutex the waiter holds, so the wake-up cannot slip between
        // the waiter's check and its wait.
        void invalidate() override {
            std::lock_guard lock(mutex_);
            invalidated = true;
            ended_.notify_all();
        }
        bool trickle = false;
        std::atomic<bool> started = false;
        std::atomic<bool> finished = false;
        // Guarded by mutex_, not atomic; read only by the wait predicate while the lock is held.
        bool invalidated = false;

      private:
        std::mutex mutex_;
        std::condition_variable ended_;
    };

    Harness offered;
    std::shared_ptr<TricklingTransport> transport = std::make_shared<TricklingTransport>();
    // Shared with the updater through the environment; the staging loop polls it.
    std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);
    std::mutex mutex;
    std::deque<std::function<void()>> main;
    std::atomic<bool> stageStarted = false;
    std::atomic<bool> stageEnded = false;
    std::unique_ptr<NativeUpdater> updater;
    std::vector<std::jthread> threads;
};

// Quitting while a request is in flight: the request ends with the updater, the process is not
// held until the service answers.
TEST(NativeUpdaterClose, EndsTheRequestInFlight) {
    // Without invalidate the request would only end after its 5 s wait. finished being true as
    // soon as close returns, in under 2 s, shows that close ended the transfer itself.
    ThreadedHarness h;
    // Reuses the plain harness's signed manifest, so the check would pass if the request were
    // answered.
    h.transport->manifest = h.offered.transport->manifest;
    h.transport->trickle = true;
    h.updater->check(false);
    ASSERT_TRUE(h.runUntil([&] { return h.transport->started.load(); }));
    EXPECT_FALSE(h.transport->finished);
    const auto before = std::chrono::steady_clock::now();
    h.updater->close();
    EXPECT_TRUE(h.transport->finished) << "close returned while the request still ran";
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}

// Quitting while an update is being staged: close returns only once the staging has stopped,
// because the services it uses go right after.
TEST(NativeUpdaterClose, StopsTheStagingAndWaitsForIt) {
    // The check downloads the real package and reaches the long staging. close must return only
    // after staging has ended, and in under 2 s, well before staging's own 5 s deadline.
    ThreadedHarness h;
    h.transport->manifest = h.offered.transport->manifest;
    h.transport->package = h.offered.transport->package;
    h.updater->check(false);
    ASSERT_TRUE(h.runUntil([&] { return h.stageStarted.load(); }));
    EXPECT_FALSE(h.stageEnded);
    const auto before = std::chrono::steady_clock::now();
    h.updater->close();
    EXPECT_TRUE(h.stageEnded) << "close returned while the staging still ran";
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}

}  // namespace
}  // namespace pilo::test
