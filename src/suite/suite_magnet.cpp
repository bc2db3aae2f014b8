/*
 * Keeps this application's entry in the suite's shared dock directory and reads the siblings'
 * entries. Construction writes the own file at once, watches the directory when it exists, and
 * starts a self-renewing tick that publishes (throttled) and reads the partner. peers() scans
 * every sibling file and caches the parsed contents by file identity. readPeer() reads only the
 * partner's file under a short cache and answers its activation stamp and pulse through the
 * callbacks. Rectangles cross between system and suite coordinates using the primary screen's
 * frame, and close() stops everything.
 */
#include "suite/suite_magnet.h"

#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/screens.h"
#include "platform/support_folder.h"
#include "platform/unique_fd.h"
#include "suite/suite_arrangement.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>

namespace pilo {

namespace {

const QString kOwnFileName = kSuiteOwnId + QStringLiteral(".json");
const QByteArray kOwnFileNameBytes = kOwnFileName.toLatin1();
const QByteArray kPartnerFileName = (kSuitePartnerId + QStringLiteral(".json")).toLatin1();

// An upper-case UUID without braces; it serves both as this process's session and as each new
// pulse token.
QString newToken() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryHandle = std::unique_ptr<DIR, DirectoryCloser>;

DirectoryHandle openDirectory(const QString& path) {
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return nullptr;
    DIR* directory = ::fdopendir(fd.get());
    if (!directory) return nullptr;
    // fdopendir takes over the descriptor only on success, so it is released here; on failure
    // UniqueFd closes it.
    fd.release();
    return DirectoryHandle(directory);
}

// Always the system clock, unlike the injectable wallClock_; peers() compares it with file
// modification times, which come from the same clock.
double realNowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

// A sibling's file unchanged for this long (ms) can be remembered by its identity.
constexpr double kSettledFileAge = 50;

}  // namespace

SuiteMagnet::WallClock SuiteMagnet::systemWallClock() {
    return [] { return realNowMs(); };
}

QString SuiteMagnet::defaultDirectory() {
    // A variable that is set but empty falls back to the default.
    const QByteArray overridden = qgetenv("PILO_SUITE_DOCK_DIR");
    if (!overridden.isEmpty()) return QFile::decodeName(overridden);
    return userDataFolderPath() + QStringLiteral("/PiloSuite/dock-v1");
}

SuiteMagnet::SuiteMagnet(std::optional<QString> directory, SnapshotProvider snapshot,
                         std::function<void()> onPeerPulse, Clock& clock, const Screens& screens,
                         WallClock wallClock, QObject* parent)
    : QObject(parent),
      directory_(directory ? *directory : defaultDirectory()),
      snapshot_(std::move(snapshot)),
      onPeerPulse_(std::move(onPeerPulse)),
      clock_(clock),
      screens_(screens),
      wallClock_(std::move(wallClock)),
      session_(newToken()) {
    // Forced so the file exists before the first tick, whether or not the watch below can be set
    // up.
    publish(true);
    // Without the directory (it could not be created) there is only the tick.
    auto* watcher = new QFileSystemWatcher(this);
    // The watch is kept only when the directory exists and the path was accepted.
    if (QFileInfo(directory_).isDir() && watcher->addPath(directory_)) {
        connect(watcher, &QFileSystemWatcher::directoryChanged, this,
                &SuiteMagnet::directoryDidChange);
        watcher_ = watcher;
    } else {
        delete watcher;
    }
    scheduleTick();
}

SuiteMagnet::~SuiteMagnet() {
    close();
}

QString SuiteMagnet::ownFilePath() const {
    return directory_ + QLatin1Char('/') + kOwnFileName;
}

// The next call is scheduled before the work, so the chain continues on every tick; close()
// cancels whichever call is pending in tick_.
void SuiteMagnet::scheduleTick() {
    tick_ = clock_.schedule(kTickInterval, [this] {
        scheduleTick();
        publish(false);
        readPeer();
    });
}

Rect SuiteMagnet::primaryFrame() const {
    const std::vector<ScreenDescription> screens = screens_.screens();
    // With no screens, an empty frame is the origin for the conversions.
    return screens.empty() ? Rect() : screens.front().frame;
}

SuiteSnapshot SuiteMagnet::suiteSnapshot() const {
    SuiteSnapshot own = snapshot_();
    const Rect primary = primaryFrame();
    own.bounds = systemToSuite(own.bounds, primary);
    own.area = systemToSuite(own.area, primary);
    return own;
}

void SuiteMagnet::publish(bool force) {
    // After close() nothing is written, so a late publish cannot recreate the file close()
    // removed.
    if (closed_) return;
    const double now = wallClock_();
    // Example: after a write at 1000 ms, an unforced call at 1050 ms is skipped; forced calls
    // always write.
    if (!force && now - lastWrite_ < kWriteThrottle) return;
    const SuiteOwnFile file{
        .snapshot = suiteSnapshot(),
        .session = session_,
        .pid = static_cast<qint64>(::getpid()),
        .updatedAt = now,
        .pulse = pulse_,
        .pulseAt = pulseAt_,
        .activeAt = activeAt_,
    };
    try {
        // Rewritten every 0.8 s and worthless after a crash: not worth a disk flush each time.
        writeFileAtomically(ownFilePath(), suiteFileContents(file), QStringLiteral(".pilo-write-"),
                            FileDurability::unsynced);
    } catch (const Error&) {
        return;  // the next tick tries again
    }
    // lastWrite_ moves only after a successful write, so after a failure the next unforced call is
    // not throttled.
    lastWrite_ = now;
}

std::vector<SuitePeer> SuiteMagnet::peers() const {
    std::vector<SuitePeer> result;
    const DirectoryHandle directory = openDirectory(directory_);
    if (!directory) return result;
    const int folder = ::dirfd(directory.get());
    const double now = wallClock_();
    const double realNow = realNowMs();
    // Every memo starts unseen; those whose file is no longer listed are dropped at the end.
    for (PeerMemo& memo : peerMemos_) memo.seen = false;
    while (const dirent* entry = ::readdir(directory.get())) {
        const char* name = entry->d_name;
        const std::size_t length = std::strlen(name);
        // Valid names are ASCII, so the bytes are the name.
        if (length > 45 || kOwnFileNameBytes == name) continue;
        const QString fileName = QString::fromLatin1(name, static_cast<qsizetype>(length));
        if (!isSuitePeerFileName(fileName)) continue;
        struct stat info {};
        // With AT_SYMLINK_NOFOLLOW a link fails S_ISREG, so links, folders and oversized files are
        // passed over before any open.
        if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_size > kSuiteFileSizeLimit) {
            continue;
        }
        const std::array<qint64, 7> identity{
            static_cast<qint64>(info.st_dev),          static_cast<qint64>(info.st_ino),
            static_cast<qint64>(info.st_size),         static_cast<qint64>(info.st_mtim.tv_sec),
            static_cast<qint64>(info.st_mtim.tv_nsec), static_cast<qint64>(info.st_ctim.tv_sec),
            static_cast<qint64>(info.st_ctim.tv_nsec)};
        const QByteArray nameBytes(name, static_cast<qsizetype>(length));
        auto memo = std::find_if(peerMemos_.begin(), peerMemos_.end(),
                                 [&](const PeerMemo& m) { return m.name == nameBytes; });
        // File times are coarse (a few ms): a file changed just now may change again within
        // the same tick without its times moving, so it is not trusted from memory yet.
        const double modifiedAgo = realNow - (static_cast<double>(info.st_mtim.tv_sec) * 1000 +
                                              static_cast<double>(info.st_mtim.tv_nsec) / 1e6);
        // A memo is reused only when it exists, all seven identity values match, and the file was
        // modified more than 50 ms ago. An identical stat with an mtime 30 ms ago, or a future
        // mtime giving a negative age, forces a fresh read.
        if (memo == peerMemos_.end() || memo->identity != identity ||
            !(modifiedAgo > kSettledFileAge)) {
            // The old memo goes first, so a file that now fails to read or parse leaves no memo
            // and is not listed.
            if (memo != peerMemos_.end()) peerMemos_.erase(memo);
            const std::optional<QByteArray> data = readSuiteFile(folder, nameBytes);
            if (!data) continue;
            std::optional<SuitePeerFile> file =
                parseSuitePeerFileContents(*data, QStringView(fileName).chopped(5));
            // Only good files are kept: a bad one may be caught mid-write and is read again.
            if (!file) continue;
            peerMemos_.push_back({nameBytes, identity, std::move(*file), false});
            // Points at the new memo, since the erase above invalidated the earlier iterator.
            memo = std::prev(peerMemos_.end());
        }
        memo->seen = true;
        // Freshness is judged against the current wall clock on each call, so an unchanged file
        // drops out of the result once it ages past the window while its memo stays.
        if (isFreshSuiteFile(memo->file.updatedAt, now)) {
            result.push_back({memo->file.id, memo->file.snapshot});
        }
    }
    std::erase_if(peerMemos_, [](const PeerMemo& memo) { return !memo.seen; });
    return result;
}

std::optional<SuiteSnapshot> SuiteMagnet::readPeer() {
    const double now = wallClock_();
    // Within 120 ms of the last read the cached answer is returned, including a cached none.
    if (now - lastRead_ < kReadCache) return cachedPeer_;
    // The time is stored before reading, so a failed read is cached for the window too.
    lastRead_ = now;
    cachedPeer_.reset();
    // Reset on every real read, so without a fresh, valid partner file activate() does not count
    // an old stamp.
    peerActiveAt_ = 0;

    const UniqueFd folder(
        ::open(QFile::encodeName(directory_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return std::nullopt;
    const std::optional<QByteArray> data = readSuiteFile(folder.get(), kPartnerFileName);
    if (!data) return std::nullopt;
    // Unlike peers(), the freshness window applies here directly, so a stale partner file gives
    // none.
    const std::optional<SuitePeerFile> file = parseSuitePeerFile(*data, kSuitePartnerId, now);
    if (!file) return std::nullopt;
    cachedPeer_ = file->snapshot;
    checkActivation(*file, now);
    checkPulse(*file, now);
    return cachedPeer_;
}

void SuiteMagnet::checkActivation(const SuitePeerFile& file, double now) {
    // The stamp must be positive and at most kSuiteFutureTolerance ahead of now; otherwise
    // peerActiveAt_ stays 0.
    if (!file.activeAt || !(*file.activeAt > 0) || *file.activeAt > now + kSuiteFutureTolerance) {
        return;
    }
    const double stamp = *file.activeAt;
    peerActiveAt_ = stamp;
    // Seventeen significant digits keep distinct doubles distinct, so each stamp from each session
    // is answered once, however many reads see it.
    const QString key = file.session + QLatin1Char(':') + QString::number(stamp, 'g', 17);
    if (key == lastActivation_) return;
    lastActivation_ = key;
    const bool newer = stamp > activeAt_;
    // On equal stamps from different sessions this side yields when its session sorts first; ours
    // "1A…" against theirs "2B…" compares below zero, so onPeerActivate runs.
    const bool tieWeYield = stamp == activeAt_ && file.session != session_ &&
                            QString::compare(session_, file.session, Qt::CaseSensitive) < 0;
    if ((newer || tieWeYield) && onPeerActivate) onPeerActivate();
}

void SuiteMagnet::checkPulse(const SuitePeerFile& file, double now) {
    if (!file.pulse || file.pulse->isEmpty() || *file.pulse == lastPulse_) return;
    // Recorded before the checks below, so a pulse seen while hidden, dragging or too old is used
    // up and never flashes later.
    lastPulse_ = *file.pulse;
    const SuiteSnapshot own = suiteSnapshot();
    if (!own.visible || own.dragging) return;
    // Example: a pulseAt 2000 ms before now fails the 1500 ms window; a missing pulseAt also means
    // no flash.
    if (!file.pulseAt || !(now - *file.pulseAt < kPulseFreshness)) return;
    if (suiteCandidate(own.bounds, own.area, file.snapshot) && onPeerPulse_) onPeerPulse_();
}

bool SuiteMagnet::receiving(const Rect& rect, const Rect& area) const {
    const Rect primary = primaryFrame();
    // The rest of the snapshot comes from the provider; only the rectangles and the visible and
    // dragging flags are replaced.
    SuiteSnapshot own = snapshot_();
    own.bounds = systemToSuite(rect, primary);
    own.area = systemToSuite(area, primary);
    own.visible = true;
    own.dragging = false;
    // The hypothetical handle is offered under kSuitePartnerId as the only sibling.
    const SuitePeer ours{kSuitePartnerId, own};
    for (const SuitePeer& peer : peers()) {
        if (!peer.snapshot.dragging) continue;
        // Each dragging peer goes through the arrangement from its own side against our handle
        // alone; any target means it would attach here.
        if (suiteArrangement(peer.snapshot.bounds, peer.snapshot.area, std::span(&ours, 1), false,
                             false)) {
            return true;
        }
    }
    return false;
}

std::optional<SuiteTarget> SuiteMagnet::target(const Rect& rect, const Rect& area, bool overlapOnly,
                                               bool passive) const {
    const Rect primary = primaryFrame();
    const std::vector<SuitePeer> siblings = peers();
    std::optional<SuiteTarget> found = suiteArrangement(
        systemToSuite(rect, primary), systemToSuite(area, primary), siblings, overlapOnly, passive);
    // Only the bounds are converted back; edge and distance are returned as computed.
    if (found) found->bounds = suiteToSystem(found->bounds, primary);
    return found;
}

void SuiteMagnet::linked() {
    pulse_ = newToken();
    pulseAt_ = wallClock_();
    // Forced so the partner can see the new token without waiting for the throttle or the tick.
    publish(true);
}

void SuiteMagnet::activate() {
    // Clearing lastRead_ bypasses the cache, so peerActiveAt_ reflects the partner's current file.
    lastRead_ = 0;
    readPeer();
    // The new stamp exceeds both our last one and the partner's, even when this clock lags; now
    // 5000, own 7000 and partner 9000 give 9001.
    activeAt_ = std::max({wallClock_(), activeAt_ + 1, peerActiveAt_ + 1});
    publish(true);
}

void SuiteMagnet::directoryDidChange() {
    // A change notice bypasses the 120 ms cache, so the partner's update is seen at once.
    lastRead_ = 0;
    readPeer();
}

void SuiteMagnet::close() {
    // Calling it more than once does nothing further; the destructor calls it too.
    if (closed_) return;
    closed_ = true;
    tick_.cancel();
    delete watcher_;
    watcher_ = nullptr;
    // Another copy of the application may have taken the file over since: only ours goes.
    const UniqueFd folder(
        ::open(QFile::encodeName(directory_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return;
    const std::optional<QByteArray> data = readSuiteFile(folder.get(), kOwnFileNameBytes);
    if (!data) return;
    // Only the session matters here, so the raw JSON is inspected without the full validation; an
    // unreadable or unparsable file is left in place.
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject()) return;
    const QJsonValue session = document.object().value(QLatin1String("session"));
    // The result of unlinkat is not checked.
    if (session.isString() && session.toString() == session_) {
        ::unlinkat(folder.get(), kOwnFileNameBytes.constData(), 0);
    }
}

}  // namespace pilo
