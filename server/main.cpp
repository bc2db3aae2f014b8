// The development stand-in for the maker's service (translation, account, updates): HTTPS on
// loopback.
#include "server/account_book.h"
#include "server/account_fault_routes.h"
#include "server/account_routes.h"
#include "server/control_routes.h"
#include "server/fault_routes.h"
#include "server/json_reply.h"
#include "server/release_routes.h"
#include "server/service_state.h"
#include "server/translation_routes.h"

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

struct Options {
    std::string cert;
    std::string key;
    std::string host = "127.0.0.1";
    int port = 0;
    std::string revision = "dev-1";
    std::optional<std::filesystem::path> releases;
};

constexpr const char* kUsage =
    "usage: pilo-server --cert FILE --key FILE [--port N] [--host ADDRESS] "
    "[--revision TEXT] [--releases DIR]\n";

[[noreturn]] void fail(const std::string& message, int code = 2) {
    std::cerr << "pilo-server: " << message << "\n";
    if (code == 2) std::cerr << kUsage;
    std::exit(code);
}

Options parseArguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag == "--help") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (i + 1 >= argc) fail("missing value for " + std::string(flag));
        const std::string value = argv[++i];
        if (flag == "--cert") {
            options.cert = value;
        } else if (flag == "--key") {
            options.key = value;
        } else if (flag == "--host") {
            options.host = value;
        } else if (flag == "--revision") {
            options.revision = value;
        } else if (flag == "--port") {
            std::size_t used = 0;
            int port = -1;
            try {
                port = std::stoi(value, &used);
            } catch (const std::exception&) {
            }
            if (used != value.size() || port < 0 || port > 65535) fail("bad port: " + value);
            options.port = port;
        } else if (flag == "--releases") {
            std::error_code error;
            auto folder = std::filesystem::canonical(value, error);
            if (error || !std::filesystem::is_directory(folder)) {
                fail("not a folder: " + value);
            }
            options.releases = folder;
        } else {
            fail("unknown argument: " + std::string(flag));
        }
    }
    if (options.cert.empty() || options.key.empty()) fail("--cert and --key are required");
    return options;
}

// SIGINT/SIGTERM are taken by a thread of their own, so that stopping the server happens
// outside of a signal handler.
void stopOnSignal(httplib::Server& server, const sigset_t& stopSignals) {
    std::thread([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
        // Idle keep-alive connections would hold the exit back for seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::fflush(stdout);
        std::_Exit(0);
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseArguments(argc, argv);

    // Blocked before any thread starts, so every server thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client hanging up must fail the write, not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    httplib::SSLServer server(options.cert.c_str(), options.key.c_str());
    if (!server.is_valid())
        fail("cannot load certificate " + options.cert + " / key " + options.key, 1);
    server.set_tcp_nodelay(true);
    // Slow and streaming fault answers each hold a worker for their whole duration.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };

    pilo::server::ServiceState state(QString::fromStdString(options.revision));
    pilo::server::registerTranslationRoutes(server, state);
    pilo::server::registerFaultRoutes(server, state);
    pilo::server::AccountBook accounts;
    pilo::server::registerAccountRoutes(server, accounts, state);
    pilo::server::registerAccountFaultRoutes(server, accounts, state);
    pilo::server::registerReleaseRoutes(server, options.releases);
    pilo::server::registerControlRoutes(server, state);
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&,
                                                                     httplib::Response& response) {
        if (!response.body.empty() || response.content_length_ > 0) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        pilo::server::replyMessage(response, response.status,
                                       response.status == 404 ? QStringLiteral("not found")
                                                              : QStringLiteral("请求格式不正确。"));
        return httplib::Server::HandlerResponse::Handled;
    }));

    int port = options.port;
    if (port == 0) {
        port = server.bind_to_any_port(options.host);
        if (port <= 0) fail("cannot listen on " + options.host, 1);
    } else if (!server.bind_to_port(options.host, port)) {
        fail("cannot listen on " + options.host + ":" + std::to_string(port), 1);
    }
    stopOnSignal(server, stopSignals);

    std::cout << "LISTENING " << port << std::endl;
    return server.listen_after_bind() ? 0 : 1;
}
