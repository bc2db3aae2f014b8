#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class QProcess;
class QTemporaryDir;
class QTemporaryFile;

namespace pilo::test {

struct DevServiceOptions {
    QString certFile = {};     // empty: the development server certificate (127.0.0.1, localhost)
    QString keyFile = {};      // empty: its key
    QString revision = {};     // empty: the service's own default, "dev-1"
    QString releasesDir = {};  // empty: /updates/ answers 404 for everything
    // "NAME=value" entries for the server's environment (PILO_ENGINES=...); PILO_* variables of
    // the test's own environment are not passed on.
    QStringList environment = {};
    QStringList extraArguments = {};  // e.g. {"--config", file}
    bool development = true;          // false: without the test routes, as deployed
    // The server's data folder, with its SQLite account database; empty: a temporary folder of
    // this service's own. Give one to keep the accounts across two services in turn.
    QString dataDir = {};
    // False: no limits on sending codes or on failed logins, since most tests sign one phone in
    // many times; true: the server's own limits (the environment may still set them).
    bool accountLimits = false;
    // 0: a free port; else this one (e.g. to stand in for a service that has gone).
    int port = 0;
};

// A running pilo-server on a free loopback port, for as long as this object lives.
// Works with or without a QCoreApplication. The constructor throws std::runtime_error, with
// the service's stderr, when the service does not come up within 10 s. The server runs in
// development mode, with the test routes, and the glossary engine unless told otherwise.
class DevService {
  public:
    explicit DevService(const DevServiceOptions& options = {});
    ~DevService();
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    // A file of the generated development trust material, e.g. "dev-ca.pem", "wrong-host.pem".
    static QString devCertPath(const QString& fileName);
    // A bearer token of the shape the service accepts.
    static QString testToken();

    int port() const { return port_; }
    // Everything the server wrote to stderr so far: its request log and messages.
    QByteArray log() const;
    // Sends SIGTERM and waits up to `ms` for the exit; returns the exit code, or -1.
    int terminate(int ms = 10000);
    // Ends the service at once (SIGKILL), as a crash would, and waits for it to be gone; the
    // connections it held are closed by the system.
    void kill();
    // "https://127.0.0.1:PORT/" + prefix, e.g. prefix "fault/size/128000/".
    QString baseUrl(const QString& prefix = {}) const;

    // Control routes. Throw std::runtime_error when the service cannot be reached.
    int translations();
    int aborted();
    // Translation requests that reached the service (answered or not); release manifest fetches.
    int received();
    int manifestRequests();
    // The TLS connections that carried the translation requests since the last reset.
    int translationConnections();
    void setRevision(const QString& revision);
    void reset();
    QJsonObject lastRequest();
    // The account side: the last SMS code "sent" to the phone and its challenge (throws when
    // none was), the phone's signed-in sessions, and moving the service's clock forward.
    QString smsCode(const QString& phone);
    QString smsChallenge(const QString& phone);
    int sessionCount(const QString& phone);
    // Moves the clock forward; returns the server's time after the move (Unix seconds).
    qint64 advanceClock(int seconds);

    // Plain HTTPS requests, verified against the development CA; a translation POST carries
    // the headers the app sends. `path` is relative to the base URL. Returns status and body.
    std::pair<int, QByteArray> post(const QString& path, const QJsonObject& body,
                                    const QString& token = testToken());
    std::pair<int, QByteArray> postBytes(const QString& path, const QByteArray& body,
                                         const QString& token = testToken());
    std::pair<int, QByteArray> get(const QString& path);

  private:
    QJsonObject getObject(const QString& path);

    std::unique_ptr<QProcess> process_;
    std::unique_ptr<QTemporaryFile> log_;
    std::unique_ptr<QTemporaryDir> dataDir_;
    int port_ = 0;
};

}  // namespace pilo::test
