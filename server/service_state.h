#pragma once

#include <QJsonObject>
#include <QString>

#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace pilo::server {

// What the control routes report and change; shared by every server thread.
class ServiceState {
  public:
    explicit ServiceState(QString revision);

    QString revision() const;
    void setRevision(const QString& revision);

    void countTranslation();
    void countAborted();
    // A translation request arrived on the client connection from this address and port.
    void countReceived(const std::string& address, int port);
    void countManifestRequest();
    void resetCounters();
    int translations() const;
    int aborted() const;
    // Translation requests that arrived, answered or not; fetches of the release manifest.
    int received() const;
    int manifestRequests() const;
    // The client connections that carried translation requests: how many TLS connections the
    // clients opened for them.
    int translationConnections() const;

    void recordRequest(const QJsonObject& request);
    QJsonObject lastRequest() const;

  private:
    mutable std::mutex lock_;
    QString revision_;
    int translations_ = 0;
    int aborted_ = 0;
    int received_ = 0;
    int manifestRequests_ = 0;
    std::set<std::pair<std::string, int>> translationConnections_;
    QJsonObject lastRequest_;
};

}  // namespace pilo::server
