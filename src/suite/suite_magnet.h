#pragma once

#include "platform/clock.h"
#include "platform/geometry.h"
#include "suite/suite_file.h"
#include "suite/suite_snapshot.h"

#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QFileSystemWatcher;

namespace pilo {

class Screens;

// The suite's shared dock directory: publishes this application's handle as "zovizadud.json",
// reads the siblings' files, and carries two signals with the partner "notes": a pulse (the
// handles just linked up, answered by a flash) and an activation stamp (which pinned window
// stands in front). Kept fresh by a 0.8 s tick and a watch on the directory. Main thread only;
// every file problem is silent and retried on the next tick.
class SuiteMagnet : public QObject {
    Q_OBJECT
  public:
    using SnapshotProvider = std::function<SuiteSnapshot()>;
    // Wall-clock milliseconds since 1970, comparable with the siblings' clocks.
    using WallClock = std::function<double()>;

    static constexpr std::chrono::milliseconds kTickInterval{800};
    // Unforced writes are at least this far apart (ms).
    static constexpr double kWriteThrottle = 100;
    // The partner's file is read at most this often (ms), except after a change.
    static constexpr double kReadCache = 120;
    // A pulse older than this (ms) when first seen is remembered without a flash.
    static constexpr double kPulseFreshness = 1500;

    static WallClock systemWallClock();
    // "PILO_SUITE_DOCK_DIR", else "PiloSuite/dock-v1" in the user's data folder.
    static QString defaultDirectory();

    // Publishes at once and starts watching. `snapshot` answers in system coordinates;
    // `screens` gives the primary screen the suite's coordinates start from.
    SuiteMagnet(std::optional<QString> directory, SnapshotProvider snapshot,
                std::function<void()> onPeerPulse, Clock& clock, const Screens& screens,
                WallClock wallClock = systemWallClock(), QObject* parent = nullptr);
    ~SuiteMagnet() override;

    // Writes the own file; unforced writes are throttled.
    void publish(bool force);
    // Every valid sibling file, in directory order; suite coordinates.
    std::vector<SuitePeer> peers() const;
    // The partner's handle (suite coordinates), cached briefly; answers its pulse and stamp.
    std::optional<SuiteSnapshot> readPeer();
    // A sibling's dragged handle is about to attach to ours, were ours at `rect` on `area`
    // (system coordinates).
    bool receiving(const Rect& rect, const Rect& area) const;
    // The arrangement for a handle at `rect` on `area`, all in system coordinates.
    std::optional<SuiteTarget> target(const Rect& rect, const Rect& area, bool overlapOnly,
                                      bool passive) const;
    // The handle linked up beside a sibling's: a new pulse token, published at once.
    void linked();
    // Claims the front among the pinned suite windows with a stamp larger than any seen.
    void activate();
    // Stops and removes the own file, unless another copy has written it since.
    void close();

    // The partner took the front.
    std::function<void()> onPeerActivate = [] {};

    // The directory changed: what the watch calls.
    void directoryDidChange();

    const QString& directory() const { return directory_; }
    QString ownFilePath() const;
    const QString& session() const { return session_; }
    const QString& pulse() const { return pulse_; }
    double activeAt() const { return activeAt_; }
    double peerActiveAt() const { return peerActiveAt_; }
    double lastWrite() const { return lastWrite_; }
    bool isWatching() const { return watcher_ != nullptr; }
    bool isTicking() const { return tick_.isPending(); }

  private:
    void scheduleTick();
    void checkActivation(const SuitePeerFile& file, double now);
    void checkPulse(const SuitePeerFile& file, double now);
    Rect primaryFrame() const;
    // The own snapshot in suite coordinates.
    SuiteSnapshot suiteSnapshot() const;

    // What a sibling's file said when last read, reused while the file is the same one, unchanged
    // (device, inode, size, modification and change times): most ticks then cost one stat per
    // file instead of a read and a parse. Freshness is still judged on every call.
    struct PeerMemo {
        QByteArray name;
        std::array<qint64, 7> identity{};
        SuitePeerFile file;
        bool seen = false;
    };

    QString directory_;
    mutable std::vector<PeerMemo> peerMemos_;
    SnapshotProvider snapshot_;
    std::function<void()> onPeerPulse_;
    Clock& clock_;
    const Screens& screens_;
    WallClock wallClock_;

    QString session_;
    QString pulse_;
    double pulseAt_ = 0;
    QString lastPulse_;
    double lastWrite_ = 0;
    double lastRead_ = 0;
    std::optional<SuiteSnapshot> cachedPeer_;
    double activeAt_ = 0;
    QString lastActivation_;
    double peerActiveAt_ = 0;
    QFileSystemWatcher* watcher_ = nullptr;
    ScheduledCall tick_;
    bool closed_ = false;
};

}  // namespace pilo
