#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace pilo {

class AppInstanceLock;
struct PlatformServices;

// Where installation and the instance lock work; tests point them into temporary folders.
struct InstanceLocations {
    QString bundlePath;  // the bundle of the running executable
    QString supportFolder;
    QString home;
    QString systemApplications;  // "/Applications"
    QString desktopEntries;      // the user's applications menu folder
};

// What single instance needs from the application around it.
class InstanceHost {
  public:
    virtual ~InstanceHost() = default;
    virtual bool hasWindow() const = 0;
    // Unfold, or bring the window forward with the editor focused.
    virtual void applyReopenRule() = 0;
    virtual void beginScreenshotTranslation() = 0;
};

// Installation placement, the instance lock, older copies and the activation by later
// launches of the same user.
class InstanceController : public QObject {
    Q_OBJECT
  public:
    InstanceController(PlatformServices& platform, InstanceLocations locations,
                       QStringList arguments, InstanceHost& host, QObject* parent = nullptr);
    ~InstanceController() override;

    // The first launch steps: installation placement, the instance lock, older copies, then
    // the observer of later launches. False: the process must quit now (alerts already shown).
    bool prepareInstallationAndInstance();
    // A later launch by this user asked this copy to come forward; remembered until the
    // window exists.
    void activateFromDuplicate();
    // Runs a remembered activation once the window exists.
    void replayDuplicateActivation();
    // A later launch asked for a screenshot translation; remembered until the launch is done.
    void screenshotFromDuplicate();
    // Once the launch is done: a screenshot translation asked for by a later launch, or by this
    // launch's own arguments.
    void replayScreenshotRequest();

    bool pendingDuplicateActivation() const { return pendingDuplicateActivation_; }
    bool pendingScreenshotRequest() const { return pendingScreenshotRequest_; }
    // Held for the whole life of the process; ending it releases the lock.
    const std::shared_ptr<AppInstanceLock>& instanceLock() const { return instanceLock_; }

  private:
    PlatformServices& platform_;
    InstanceLocations locations_;
    QStringList arguments_;
    InstanceHost& host_;
    std::shared_ptr<AppInstanceLock> instanceLock_;
    bool pendingDuplicateActivation_ = false;
    bool pendingScreenshotRequest_ = false;
    bool launchDone_ = false;
};

}  // namespace pilo
