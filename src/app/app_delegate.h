#pragma once

#include "translation/capitalization_style.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace pilo {

class Gateway;
class UserDefaults;

// The application controller: owns every window, panel, timer and service object, and brings
// them up in launch order. Its members are defined in the folder of the subsystem they belong
// to (app/, install/, preferences/, ...).
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate(QStringList arguments, UserDefaults& defaults, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence, one turn of the event loop after start.
    void finishApplicationLaunch();
    void applicationWillTerminate();

    void setStatus(const QString& text, bool error);
    const QString& statusText() const { return statusText_; }
    bool statusIsError() const { return statusIsError_; }
    Gateway* gateway() const { return gateway_.get(); }

    // Window state that other subsystems consult.
    bool hasWindow() const;
    // Reopen rule: unfold, or bring the window forward with the editor focused.
    void applyReopenRule();

    // Screenshot translation (not built yet: does nothing).
    void beginScreenshotTranslation();

    // --- Single instance and installation (defined in install/) ---
    // --- end single instance ---

    // --- Shortcuts (defined in preferences/) ---
    // --- end shortcuts ---

private:
    void startServiceClient();

    QStringList arguments_;
    UserDefaults& defaults_;
    bool busy_ = false;
    QString statusText_;
    bool statusIsError_ = false;
    std::unique_ptr<Gateway> gateway_;
};

}  // namespace pilo
