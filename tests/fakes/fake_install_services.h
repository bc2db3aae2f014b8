/*
 * Fakes for the install path's platform services: other running copies, opening applications,
 * alerts, the trash, distributed notifications and a file manager that fails on request. Each
 * records what it was asked in public vectors the test inspects. Most take hooks (onOpen, onShow,
 * onAddObserver, failMove) that run inside the call, so a test can act at that moment.
 * FakeRunningApps keeps state across calls: terminate marks a copy, and tick, driven by the
 * clock's slices, counts it down until it reports terminated.
 */
#pragma once

#include "platform/alert_presenter.h"
#include "platform/distributed_notifications.h"
#include "platform/error.h"
#include "platform/file_manager.h"
#include "platform/linux/linux_file_manager.h"
#include "platform/running_apps.h"
#include "platform/trash.h"
#include "platform/workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <cerrno>
#include <functional>
#include <utility>
#include <vector>

namespace pilo::test {

class FakeRunningApps : public RunningApps {
  public:
    bool runsProgramFrom(const QString&) override { return false; }
    struct Copy {
        RunningApplication application;
        QString bundleIdentifier;
        // Event-loop slices between the terminate request and the end; negative: never ends.
        int slicesToQuit = 0;
        // terminated is what isTerminated answers; terminateRequested lets tick count down only
        // after terminate was called.
        bool terminated = false;
        bool terminateRequested = false;
    };

    void add(qint64 pid, std::optional<QString> bundlePath, QString identifier,
             int slicesToQuit = 0) {
        // The application carries the pid, the bundle path and 0 as its third field; a new copy is
        // neither requested nor terminated.
        copies.push_back({{pid, std::move(bundlePath), 0}, std::move(identifier), slicesToQuit});
    }
    // Lets terminating copies end; hook it to FakeClock::onSlice.
    void tick() {
        for (Copy& copy : copies) {
            // Counts down only copies with a pending request and slices left. A copy with
            // slicesToQuit 2 ends on the second tick after terminate. A negative count fails the >
            // 0 test, so it never reaches zero and never ends.
            if (copy.terminateRequested && copy.slicesToQuit > 0 && --copy.slicesToQuit == 0) {
                copy.terminated = true;
            }
        }
    }

    std::vector<RunningApplication> runningApplications(const QString& identifier) override {
        std::vector<RunningApplication> found;
        for (const Copy& copy : copies) {
            // Matches the identifier exactly and reports copies in the order they were added,
            // including terminated ones.
            if (copy.bundleIdentifier == identifier) found.push_back(copy.application);
        }
        return found;
    }
    bool isTerminated(const RunningApplication& application) override {
        const Copy* copy = find(application.processIdentifier);
        // A pid with no copy counts as terminated.
        return !copy || copy->terminated;
    }
    void terminate(const RunningApplication& application) override {
        // Every request is recorded, even for a pid with no copy, and a repeated request is
        // recorded again.
        terminateRequests.push_back(application.processIdentifier);
        if (Copy* copy = find(application.processIdentifier)) {
            copy->terminateRequested = true;
            // With zero slices the copy ends at once; otherwise tick ends it later. A second
            // terminate does not reset a countdown already running.
            if (copy->slicesToQuit == 0) copy->terminated = true;
        }
    }
    void activate(const RunningApplication& application) override {
        activations.push_back(application.processIdentifier);
    }

    std::vector<Copy> copies;
    std::vector<qint64> terminateRequests;
    std::vector<qint64> activations;

  private:
    // Returns the first copy with the pid, or null.
    Copy* find(qint64 pid) {
        for (Copy& copy : copies) {
            if (copy.application.processIdentifier == pid) return &copy;
        }
        return nullptr;
    }
};

class FakeWorkspace : public Workspace {
  public:
    struct Open {
        QString bundlePath;
        OpenConfiguration configuration;
    };
    void openApplication(const QString& bundlePath, const OpenConfiguration& configuration,
                         OpenCompletion completion) override {
        // The open is recorded before anything else, so it is listed even when it fails or never
        // completes.
        opens.push_back({bundlePath, configuration});
        std::optional<RunningApplication> started;
        // onOpen runs only when no failure is set. A missing hook, or one answering nullopt, hands
        // a default RunningApplication to the completion.
        if (!failure && onOpen) started = onOpen(bundlePath, configuration);
        // With completes false the completion is never called, as for a launch that never answers.
        if (!completes) return;
        if (failure) {
            completion(*failure);
        } else {
            completion(started.value_or(RunningApplication{}));
        }
    }

    std::vector<Open> opens;
    bool completes = true;
    std::optional<Error> failure;
    // Starts the application as the test wants it, answering the process it became.
    std::function<std::optional<RunningApplication>(const QString&, const OpenConfiguration&)>
        onOpen;
};

class FakeAlerts : public AlertPresenter {
  public:
    void showAlert(const QString& message, const QString& informativeText) override {
        // Recorded before onShow runs, so the hook already finds this alert in shown.
        shown.emplace_back(message, informativeText);
        if (onShow) onShow();
    }
    std::vector<std::pair<QString, QString>> shown;
    // Runs while the alert would wait for the user.
    std::function<void()> onShow;
};

// Moves items into a folder of its own, keeping what it was given.
class FakeTrash : public Trash {
  public:
    explicit FakeTrash(QString folder) : folder_(std::move(folder)) { QDir().mkpath(folder_); }
    void moveToTrash(const QString& path) override {
        // The prefix is the count of earlier items, so two items named a.txt land as 0-a.txt and
        // 1-a.txt instead of colliding.
        const QString target =
            folder_ + QStringLiteral("/%1-").arg(trashed.size()) + QFileInfo(path).fileName();
        // A failed rename throws and leaves trashed unchanged, because the path is recorded only
        // after the move.
        if (!QDir().rename(path, target)) throw Error(QStringLiteral("Test"), 1, path);
        trashed.push_back(path);
    }
    std::vector<QString> trashed;

  private:
    QString folder_;
};

class FakeNotifications : public DistributedNotifications {
  public:
    void post(const QString& name, const QString& object) override {
        // Only the name and object are kept. Observers are never called here, so a post reaches no
        // one.
        posts.emplace_back(name, object);
    }
    void addObserver(const QString& name, const QString& object, QObject* context,
                     std::function<void()>) override {
        observers.emplace_back(name, object);
        // The QPointer turns null when the context object is destroyed. The flag tells a null
        // context given at registration apart from one that died later.
        contexts.emplace_back(context, context != nullptr);
        if (onAddObserver) onAddObserver();
    }
    // Observers whose context still lives (one added without a context lives on).
    int liveObservers() const {
        int live = 0;
        for (const auto& [context, given] : contexts) {
            // Example: observers added with no context, with a live widget and with a
            // since-deleted widget count 2.
            if (!given || context) ++live;
        }
        return live;
    }
    std::function<void()> onAddObserver;
    std::vector<std::pair<QString, QString>> posts;
    std::vector<std::pair<QString, QString>> observers;
    // Each observer's context, and whether it was given one.
    std::vector<std::pair<QPointer<QObject>, bool>> contexts;
};

// The real file operations, with moves and exchanges that fail on request.
class FaultyFileManager : public LinuxFileManager {
  public:
    void moveItem(const QString& from, const QString& to) override {
        // failMove decides per pair of paths; when it answers false, the real move runs.
        if (failMove && failMove(from, to)) throw Error(QStringLiteral("Test"), 1, to);
        LinuxFileManager::moveItem(from, to);
    }
    void exchangeItems(const QString& first, const QString& second) override {
        // failExchange is checked first, so it wins when noExchange is also set.
        if (failExchange) throw Error(QStringLiteral("Test"), 1, second);
        // What NFS, CIFS and eCryptfs answer to RENAME_EXCHANGE.
        if (noExchange) throw fileError(QStringLiteral("无法替换"), second, EINVAL);
        LinuxFileManager::exchangeItems(first, second);
    }
    std::function<bool(const QString& from, const QString& to)> failMove;
    bool failExchange = false;
    bool noExchange = false;
};

}  // namespace pilo::test
