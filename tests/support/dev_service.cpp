/*
 * Starts a pilo-server child process for tests and talks to it over HTTPS on loopback. The
 * constructor builds the command line and environment from DevServiceOptions, launches the
 * program, and reads the first stdout line for the port the server reports; every later request
 * goes to that port. The counters, clock, SMS and reset helpers call the server's _dev routes
 * through getObject, post and postBytes, which all end in the file-local send. The server's stderr
 * goes to a temporary file that log() reads back, and the destructor stops the process.
 */
#include "support/dev_service.h"
#include "common/test_paths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <httplib.h>

#include <stdexcept>
#include <string>

namespace pilo::test {
namespace {

constexpr int kStartTimeoutMs = 10'000;

// Paths may be given with or without a leading slash; "_dev/stats" and "/_dev/stats" both become
// "/_dev/stats".
std::string normalizedPath(const QString& path) {
    return (path.startsWith(u'/') ? path : u'/' + path).toStdString();
}

// Each call opens a new client and connection, so no state is kept between requests.
std::pair<int, QByteArray> send(int port, const std::string& method, const QString& path,
                                const QByteArray& body, httplib::Headers headers) {
    httplib::SSLClient client("127.0.0.1", port);
    // Verification is against the development CA only, so a server given another certificate
    // through the options fails here with a TLS error rather than answering.
    client.set_ca_cert_path(DevService::devCertPath("dev-ca.pem").toStdString());
    client.enable_server_certificate_verification(true);
    // httplib takes these in seconds: 10 to connect and 60 to read the answer.
    client.set_connection_timeout(10);
    client.set_read_timeout(60);
    // Byte-exact answers matter to the tests; no compression on the way back.
    headers.emplace("Accept-Encoding", "identity");

    const std::string target = normalizedPath(path);
    // Only "GET" is told apart; any other method string is sent as a JSON POST.
    const httplib::Result result =
        method == "GET" ? client.Get(target, headers)
                        : client.Post(target, headers, body.toStdString(), "application/json");
    // A transport failure throws, but any HTTP status, including 4xx and 5xx, is returned for the
    // caller to check.
    if (!result) {
        throw std::runtime_error(method + " " + target +
                                 " failed: " + httplib::to_string(result.error()));
    }
    return {result->status, QByteArray::fromStdString(result->body)};
}

}  // namespace

DevService::DevService(const DevServiceOptions& options)
    : process_(std::make_unique<QProcess>()), log_(std::make_unique<QTemporaryFile>()) {
    // With port 0, "--port 0" is passed and the server picks a free port, which it reports on
    // stdout.
    QStringList arguments{
        "--port", QString::number(options.port),
        "--cert", options.certFile.isEmpty() ? devCertPath("server.pem") : options.certFile,
        "--key",  options.keyFile.isEmpty() ? devCertPath("server.key") : options.keyFile,
    };
    if (!options.revision.isEmpty()) arguments << "--revision" << options.revision;
    if (!options.releasesDir.isEmpty()) arguments << "--releases" << options.releasesDir;
    if (options.development) arguments << "--development";
    arguments << options.extraArguments;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Drops every inherited PILO_ variable so the developer's shell cannot change the server under
    // test; only the variables set below and in options.environment reach it.
    for (const QString& name : environment.keys()) {
        if (name.startsWith(u"PILO_")) environment.remove(name);
    }
    QString dataDir = options.dataDir;
    if (dataDir.isEmpty()) {
        // Held in a member so the temporary folder, and the accounts in it, last as long as this
        // object.
        dataDir_ = std::make_unique<QTemporaryDir>();
        dataDir = dataDir_->path();
    }
    environment.insert("PILO_DATA_DIR", dataDir);
    // Setting the three limits to "0" is how the server is run without limits; options.environment
    // is applied afterwards and can still set them.
    if (!options.accountLimits) {
        for (const char* name :
             {"PILO_CODE_INTERVAL_SECONDS", "PILO_CODES_PER_DAY", "PILO_FAILED_LOGINS_PER_HOUR"})
            environment.insert(name, "0");
    }
    // Entries are split at the first '='; an entry without one gets index -1, so both name and
    // value become the whole entry.
    for (const QString& entry : options.environment) {
        const qsizetype equals = entry.indexOf(u'=');
        environment.insert(entry.left(equals), entry.mid(equals + 1));
    }
    process_->setProcessEnvironment(environment);
    // A file, not a pipe: nobody reads the request log while the tests run, and a full pipe
    // would stall the server.
    if (log_->open()) process_->setStandardErrorFile(log_->fileName());

    process_->setProgram(pilo::test::serverProgram());
    process_->setArguments(arguments);
    process_->start();

    QByteArray output;
    // The deadline starts before waitForStarted, so the whole wait for the first line shares the
    // same 10 s budget.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    if (process_->waitForStarted(kStartTimeoutMs)) {
        // Reads until a whole line has arrived, the time runs out, or the server exits early,
        // since the port line may come in several pieces.
        while (!output.contains('\n') && !deadline.hasExpired() &&
               process_->state() == QProcess::Running) {
            process_->waitForReadyRead(int(deadline.remainingTime()));
            output += process_->readAllStandardOutput();
        }
    }
    const QByteArray line = output.left(output.indexOf('\n')).trimmed();
    // "LISTENING " is 10 characters, so for the line "LISTENING 8443" mid(10) gives "8443" and
    // port_ becomes 8443; any other first line leaves port_ at 0.
    if (line.startsWith("LISTENING ")) port_ = line.mid(10).toInt();
    if (port_ > 0) return;

    // On failure the process is killed and reaped before its stdout and stderr log go into the
    // exception text.
    process_->kill();
    process_->waitForFinished(kStartTimeoutMs);
    const QByteArray errors = log();
    throw std::runtime_error("pilo-server did not start (" + process_->errorString().toStdString() +
                             "): " + (output + errors).toStdString());
}

QByteArray DevService::log() const {
    QFile file(log_->fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns -1 both when the server is still running after `ms` and when it ended by a signal or
// crash, so only a normal exit gives its code.
int DevService::terminate(int ms) {
    process_->terminate();
    if (!process_->waitForFinished(ms)) return -1;
    return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
}

void DevService::kill() {
    process_->kill();
    process_->waitForFinished(kStartTimeoutMs);
}

// Gives the server 5 s to end on SIGTERM before killing it, and a second 5 s to be reaped.
DevService::~DevService() {
    if (process_->state() == QProcess::NotRunning) return;
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

QString DevService::devCertPath(const QString& fileName) {
    return pilo::test::devcertsDir() + u'/' + fileName;
}

QString DevService::testToken() {
    return QStringLiteral("pilo_dev_token_0123456789abcdefghijklmnopqr");
}

QString DevService::baseUrl(const QString& prefix) const {
    return QStringLiteral("https://127.0.0.1:%1/").arg(port_) + prefix;
}

QJsonObject DevService::getObject(const QString& path) {
    const auto [status, body] = get(path);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (status != 200 || !document.isObject()) {
        throw std::runtime_error("GET " + path.toStdString() + " answered " +
                                 std::to_string(status) + ": " + body.toStdString());
    }
    return document.object();
}

// Each counter fetches /_dev/stats afresh; a field missing from the answer gives -1, while an
// unreachable server or a non-200 answer throws in getObject.
int DevService::translations() {
    return getObject("_dev/stats").value("translations").toInt(-1);
}

int DevService::aborted() {
    return getObject("_dev/stats").value("aborted").toInt(-1);
}

int DevService::received() {
    return getObject("_dev/stats").value("received").toInt(-1);
}

int DevService::manifestRequests() {
    return getObject("_dev/stats").value("manifest_requests").toInt(-1);
}

int DevService::translationConnections() {
    return getObject("_dev/stats").value("translation_connections").toInt(-1);
}

void DevService::setRevision(const QString& revision) {
    const auto [status, body] = post("_dev/revision", {{"revision", revision}});
    if (status != 200)
        throw std::runtime_error("setting the revision failed: " + body.toStdString());
}

void DevService::reset() {
    const auto [status, body] = postBytes("_dev/reset", {});
    if (status != 200) throw std::runtime_error("reset failed: " + body.toStdString());
}

QJsonObject DevService::lastRequest() {
    return getObject("_dev/last-request");
}

QString DevService::smsCode(const QString& phone) {
    return getObject("_dev/sms/latest?phone=" + phone).value("code").toString();
}

QString DevService::smsChallenge(const QString& phone) {
    return getObject("_dev/sms/latest?phone=" + phone).value("challenge_id").toString();
}

int DevService::sessionCount(const QString& phone) {
    return getObject("_dev/account/sessions?phone=" + phone).value("sessions").toInt(-1);
}

// The answer's "now" field is returned as it is; a missing field reads as 0.
qint64 DevService::advanceClock(int seconds) {
    const auto [status, body] = post("_dev/clock", {{"advance_seconds", seconds}});
    if (status != 200) throw std::runtime_error("moving the clock failed: " + body.toStdString());
    return QJsonDocument::fromJson(body)["now"].toInteger();
}

std::pair<int, QByteArray> DevService::post(const QString& path, const QJsonObject& body,
                                            const QString& token) {
    return postBytes(path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
}

// Every POST carries the account and version headers, and the bearer token only when one is given;
// an empty token sends no Authorization header.
std::pair<int, QByteArray> DevService::postBytes(const QString& path, const QByteArray& body,
                                                 const QString& token) {
    httplib::Headers headers{{"X-Pilo-Account", "1"}, {"X-Pilo-Version", "test"}};
    if (!token.isEmpty()) headers.emplace("Authorization", "Bearer " + token.toStdString());
    return send(port_, "POST", path, body, headers);
}

std::pair<int, QByteArray> DevService::get(const QString& path) {
    return send(port_, "GET", path, {}, {});
}

}  // namespace pilo::test
