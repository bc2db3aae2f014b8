// The service the app talks to (translation, accounts, updates) over HTTPS: one program for
// development and deployment.
#include "server/account_book.h"
#include "server/account_fault_routes.h"
#include "server/account_routes.h"
#include "server/accounts/log_sms_sender.h"
#include "server/accounts/store_factory.h"
#include "server/accounts/webhook_sms_sender.h"
#include "server/command_line.h"
#include "server/control_routes.h"
#include "server/engines/engine_factory.h"
#include "server/fault_routes.h"
#include "server/json_reply.h"
#include "server/release_routes.h"
#include "server/request_log.h"
#include "server/service_state.h"
#include "server/store/sql_connection.h"
#include "server/translation/translation_service.h"
#include "server/translation_routes.h"

#include <curl/curl.h>

#include <httplib.h>

#include <pthread.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

// SIGINT/SIGTERM are taken by a thread of their own, so that stopping the server happens
// outside of a signal handler.
// Stopping closes the listening socket and lets the workers finish the requests in flight;
// main returns when they have. Requests still running after the grace period are cut off.
void stopOnSignal(httplib::Server& server, const sigset_t& stopSignals, int graceSeconds) {
    std::thread([&server, stopSignals, graceSeconds] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::fprintf(stderr, "stopping: finishing the requests in flight\n");
        server.stop();
        std::this_thread::sleep_for(std::chrono::seconds(graceSeconds));
        std::fprintf(stderr, "stopping: requests still running after %d s are cut off\n",
                     graceSeconds);
        std::fflush(stdout);
        std::_Exit(1);
    }).detach();
}

}  // namespace

using namespace pilo::server;

namespace {

std::shared_ptr<SmsSender> makeSmsSender(const AccountConfig& config, bool development) {
    if (config.smsSender == "webhook") {
        return std::make_shared<WebhookSmsSender>(
            config.smsWebhookUrl, config.smsWebhookSecret,
            std::chrono::seconds(config.smsWebhookTimeoutSeconds));
    }
    if (!development) {
        std::fprintf(stderr,
                     "SMS codes go to the log: set PILO_SMS_SENDER=webhook before real users "
                     "sign in\n");
    }
    return std::make_shared<LogSmsSender>();
}

AccountBookParts accountParts(const AccountConfig& config, bool development) {
    AccountBookParts parts;
    try {
        parts.store = openAccountStore(config.databaseUrl, AccountClock().now());
    } catch (const std::exception& error) {
        fail("accounts database " + redactedDatabaseUrl(config.databaseUrl) + ": " + error.what(),
             1);
    }
    parts.sender = makeSmsSender(config, development);
    parts.limits = {config.codeIntervalSeconds, config.codesPerDay, config.failedLoginsPerHour};
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    const ServerConfig config = configFromCommandLine(argc, argv, processEnvironment());

    // Blocked before any thread starts, so every server thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client hanging up must fail the write, not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    curl_global_init(CURL_GLOBAL_DEFAULT);
    httplib::SSLServer server(config.cert.c_str(), config.key.c_str());
    if (!server.is_valid())
        fail("cannot load certificate " + config.cert + " / key " + config.key, 1);
    server.set_tcp_nodelay(true);
    // Slow and streaming fault answers each hold a worker for their whole duration.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };

    TranslationService translation(
        makeEngineChain(config),
        ServiceLimits{config.maxUpstream, std::chrono::seconds(config.upstreamWaitSeconds),
                      size_t(config.cacheBytes), config.ratePerMinute, config.rateBurst});
    ServiceState state(QString::fromStdString(config.revision.value_or(translation.revision())));
    AccountBook accounts(accountParts(config.accounts, config.development));
    installRequestLog(server);
    registerTranslationRoutes(server, state, translation, accounts);
    registerAccountRoutes(server, accounts, state);
    registerReleaseRoutes(server, state, config.releases);
    if (config.development) {
        // Faults, counters, the clock and the SMS codes: for tests and local development only.
        registerFaultRoutes(server, state);
        registerAccountFaultRoutes(server, accounts, state);
        registerControlRoutes(server, state);
        registerAccountDevelopmentRoutes(server, accounts);
    }
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& response) {
            if (!response.body.empty() || response.content_length_ > 0) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            replyMessage(response, response.status,
                         response.status == 404 ? QStringLiteral("not found")
                                                : QStringLiteral("请求格式不正确。"));
            return httplib::Server::HandlerResponse::Handled;
        }));

    int port = config.port;
    if (port == 0) {
        port = server.bind_to_any_port(config.host);
        if (port <= 0) fail("cannot listen on " + config.host, 1);
    } else if (!server.bind_to_port(config.host, port)) {
        fail("cannot listen on " + config.host + ":" + std::to_string(port), 1);
    }
    stopOnSignal(server, stopSignals, config.shutdownSeconds);

    if (config.engines == std::vector<std::string>{"glossary"})
        std::fprintf(stderr, "no engine configured: answering from the built-in glossary\n");
    std::cout << "LISTENING " << port << std::endl;
    const bool listened = server.listen_after_bind();
    std::fflush(stdout);
    curl_global_cleanup();
    return listened ? 0 : 1;
}
