#pragma once

#include <QJsonObject>
#include <QString>

#include <mutex>

namespace pilo::server {

// What the control routes report and change; shared by every server thread.
class ServiceState {
  public:
    explicit ServiceState(QString revision);

    QString revision() const;
    void setRevision(const QString& revision);

    void countTranslation();
    void countAborted();
    void countReceived();
    void countManifestRequest();
    void resetCounters();
    int translations() const;
    int aborted() const;
    // Translation requests that arrived, answered or not; fetches of the release manifest.
    int received() const;
    int manifestRequests() const;

    void recordRequest(const QJsonObject& request);
    QJsonObject lastRequest() const;

  private:
    mutable std::mutex lock_;
    QString revision_;
    int translations_ = 0;
    int aborted_ = 0;
    int received_ = 0;
    int manifestRequests_ = 0;
    QJsonObject lastRequest_;
};

}  // namespace pilo::server
