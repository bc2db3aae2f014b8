#pragma once

#include "translation/capitalization_style.h"

#include <QObject>
#include <QString>

#include <memory>

namespace pilo {

class Gateway;

// The application controller: owns every window, panel, timer and service object, and brings
// them up in launch order.
class AppDelegate : public QObject {
    Q_OBJECT
  public:
    explicit AppDelegate(QStringList arguments, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence, one turn of the event loop after start.
    void finishApplicationLaunch();
    void applicationWillTerminate();

    void setStatus(const QString& text, bool error);
    const QString& statusText() const { return statusText_; }
    bool statusIsError() const { return statusIsError_; }
    Gateway* gateway() const { return gateway_.get(); }

  private:
    void startServiceClient();

    QStringList arguments_;
    bool busy_ = false;
    QString statusText_;
    bool statusIsError_ = false;
    std::unique_ptr<Gateway> gateway_;
};

}  // namespace pilo
