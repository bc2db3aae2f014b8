#pragma once

#include "platform/clock.h"
#include "service/https_session.h"
#include "update/native_auto_update.h"
#include "update/native_release.h"
#include "update/update_state.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pilo {

// The service as the updater sees it: blocking transfers, called off the main thread.
class UpdateTransport {
  public:
    virtual ~UpdateTransport() = default;
    // GET of a path under the service's base URL; the body is read up to bodyLimit bytes.
    virtual HttpsOutcome get(const QString& path, qint64 bodyLimit) = 0;
    // GET streamed into the file at destination, capped at HttpsSession::kMaxDownloadBytes.
    virtual HttpsOutcome download(const QString& path, const QString& destination) = 0;
    // Ends the transfers in flight at once and refuses later ones; called when the updater closes.
    virtual void invalidate() {}
};

// The transport of the running application: the trusted HTTPS session.
class HttpsUpdateTransport : public UpdateTransport {
  public:
    explicit HttpsUpdateTransport(std::shared_ptr<const ServerTrust> trust);
    HttpsOutcome get(const QString& path, qint64 bodyLimit) override;
    HttpsOutcome download(const QString& path, const QString& destination) override;
    void invalidate() override;

  private:
    std::shared_ptr<const ServerTrust> trust_;
    HttpsSession session_;
};

// What the updater shows and asks of the application controller; all on the main thread.
class UpdaterHost {
  public:
    virtual ~UpdaterHost() = default;
    virtual void setUpdateState(UpdateState state, const std::optional<QString>& version) = 0;
    virtual void setStatus(const QString& text, bool error) = 0;
    // A translation, a screenshot or a fold animation runs.
    virtual bool operationRunning() = 0;
    // Writes the user's text for the next start; throws the file system's error.
    virtual void saveUpdateSession() = 0;
    virtual void removeUpdateSession() = 0;
    virtual void showUpdateAlert(const QString& message, const QString& informativeText) = 0;
    virtual void terminate() = 0;
};

// Everything the updater reaches outside its own rules; tests replace the parts they control.
struct UpdaterEnvironment {
    QString supportFolder;
    QString currentVersion;
    QString arch;
    // Empty when the bundle's trust could not be built: nothing is ever checked then.
    std::shared_ptr<UpdateTransport> transport;
    // The raw key releases are signed with; none when the resource is missing.
    std::function<std::optional<QByteArray>()> releaseKey;
    Clock& clock;
    // Runs work off the main thread, and hands results back to it.
    std::function<void(std::function<void()>)> background;
    std::function<void(std::function<void()>)> toMain;
    // Staging and its undoing (NativeAutoUpdate::stage and discard in the application).
    std::function<QString(const QString& image, const NativeRelease::File& file,
                          const QString& version, const QByteArray& envelope, const QByteArray& key,
                          UpdateOrigin origin)>
        stage;
    std::function<void(const QString& planPath)> discard;
    // Off the main thread: checks the staged plan against this process and update, starts the
    // apply mode and waits for its ready marker. Throws GatewayError.
    std::function<void(const QString& planPath, const QString& version, const QByteArray& envelope,
                       const QByteArray& key)>
        startApply;
    // The plan of the update this launch comes from ("--pilo-update-plan"); empty: none.
    QString launchPlan;
    // Whether a process runs from inside a folder; empty: none does.
    std::function<bool(const QString& folder)> processRunsFrom;
    // Set by close(): the staging given this flag (AutoUpdateEnvironment::cancelled) gives up.
    std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);
};

namespace updater_texts {
inline const QString kCheckFailed = QStringLiteral("暂时无法检查更新，请稍后重试。");
inline const QString kUpToDate = QStringLiteral("当前已是最新版本");
inline const QString kDownloadFailed = QStringLiteral("更新下载或校验失败，将稍后重试。");
inline const QString kReady = QStringLiteral("更新已准备好，点击下载图标即可更新并重启。");
inline const QString kWaitForOperation = QStringLiteral("请等待当前操作完成后更新。");
inline const QString kSessionNotSaved = QStringLiteral("无法保存当前文字，更新已取消。");
inline const QString kPlanStale = QStringLiteral("更新准备已失效，请重新检查更新。");
inline const QString kHelperNotReady = QStringLiteral("无法启动更新组件，当前版本继续运行。");
inline const QString kNotStarted = QStringLiteral("更新未开始");
inline const QString kDownloadProgress = QStringLiteral("正在下载更新… %1%");
}  // namespace updater_texts

// Keeps the running application up to date: checks the signed manifest on a timer, downloads
// and stages a newer package, installs it when asked (or at once right after launch).
class NativeUpdater {
  public:
    static constexpr qint64 kMaxManifestBytes = 128'000;
    static constexpr std::chrono::seconds kFirstCheckDelay{4};

    NativeUpdater(UpdaterEnvironment environment, UpdaterHost& host);
    ~NativeUpdater();
    NativeUpdater(const NativeUpdater&) = delete;
    NativeUpdater& operator=(const NativeUpdater&) = delete;

    void start();
    // (Re)arms the one-shot check timer; none: checkMinutes later.
    void schedule(std::optional<std::chrono::milliseconds> delay);
    void check(bool manual);
    void restore();
    void install();
    // Stops the timers and the transfers, and returns only once no background work of this
    // updater runs any more: the services it uses may go right after.
    void close();

    struct Ready {
        NativeRelease release;
        NativeRelease::File file;
        QString packagePath;
        QByteArray envelope;
        QByteArray key;
    };

    bool checking = false;
    bool installOnStartup = true;
    bool downloading = false;
    bool installing = false;
    std::optional<QString> stagedPlan;
    std::optional<Ready> ready;
    int checkMinutes = 10;

    QString updatesFolder() const;
    QString manifestPath() const;
    bool hasCheckTimer() const { return checkTimer_.isPending(); }

  private:
    struct Found {
        NativeRelease release;
        NativeRelease::File file;
    };
    struct Result {
        std::optional<QString> value;  // the package or plan path
        QString error;
    };

    bool readyMatches(const NativeRelease& release, const NativeRelease::File& file) const;
    void show(UpdateState state, const std::optional<QString>& version);
    void finishCheck(bool manual, const HttpsOutcome& outcome);
    void failCheck(bool manual, const QString& message);
    void download(const Found& found, const QByteArray& envelope, const QByteArray& key,
                  bool manual);
    void completeDownload(const Result& result, const Found& found, const QByteArray& envelope,
                          const QByteArray& key, bool manual);
    void completeStaging(const Result& result, const Found& found, const QByteArray& envelope,
                         const QByteArray& key, const QString& packagePath, bool manual);
    void discardStaged();
    // Posts work to run on the main thread while this updater still exists.
    void onMain(std::function<void()> fn);
    void progressTick(qint64 expected);
    // env_.background, counted so that close() can wait for it; work that has not started when
    // the updater closes never runs.
    void inBackground(std::function<void()> fn);

    struct BackgroundWork {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
        bool closed = false;
    };

    UpdaterEnvironment env_;
    UpdaterHost& host_;
    ScheduledCall checkTimer_;
    ScheduledCall progressTimer_;
    QString progressFile_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<BackgroundWork> work_ = std::make_shared<BackgroundWork>();
};

}  // namespace pilo
