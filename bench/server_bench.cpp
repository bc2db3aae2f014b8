// pilo-server's cost per translation request and its throughput, measured from a client on the
// same machine over kept-alive HTTPS connections (the way the app talks to it):
//   1. round trip of one request answered from the server's answer cache;
//   2. round trip with an OpenAI-compatible engine on loopback that answers at once (every text
//      new, so each request goes through the engine client);
//   3. requests per second with 64 concurrent clients at cache hits.
// The round trips include the client's own TLS and HTTP work; the same requests to a bare HTTPS
// server that answers at once show that share, and the difference is the server's own. Usage:
// server_bench [--seconds N] (default 10 for the throughput run).
#include "server/fake_upstream.h"
#include "support/dev_service.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A kept-alive HTTPS client that sends what the app sends.
class AppLikeClient {
  public:
    explicit AppLikeClient(int port) : client_("127.0.0.1", port) {
        client_.set_ca_cert_path(
            pilo::test::DevService::devCertPath(QStringLiteral("dev-ca.pem")).toStdString());
        client_.enable_server_certificate_verification(true);
        client_.set_keep_alive(true);
        client_.set_tcp_nodelay(true);
        client_.set_read_timeout(30, 0);
    }

    // The status of one translation request.
    int translate(const std::string& text) {
        const QJsonObject body{{"text", QString::fromStdString(text)}, {"direction", "zh_to_en"}};
        const std::string json = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
        const httplib::Headers headers{
            {"X-Pilo-Account", "1"},
            {"X-Pilo-Version", "bench"},
            {"Authorization", "Bearer " + pilo::test::DevService::testToken().toStdString()}};
        const auto result = client_.Post("/zovizadud", headers, json, "application/json");
        return result ? result->status : -1;
    }

  private:
    httplib::SSLClient client_;
};

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Median and 90th percentile of `count` round trips, after a warm-up.
void measureRoundTrips(const char* name, int port, int count,
                       const std::function<std::string(int)>& textFor) {
    AppLikeClient client(port);
    for (int i = 0; i < 50; ++i) client.translate(textFor(-1 - i));
    std::vector<double> times;
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        if (client.translate(textFor(i)) != 200) ++failures;
        times.push_back(millis(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    std::printf("%-34s median %.3f ms  p90 %.3f ms  (%d requests, %d failed)\n", name,
                times[times.size() / 2], times[times.size() * 9 / 10], count, failures);
}

void measureThroughput(int port, int clients, int seconds) {
    std::atomic<long> done{0};
    std::atomic<long> failed{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            AppLikeClient client(port);
            while (!stop.load()) {
                if (client.translate("你好世界") == 200) {
                    ++done;
                } else {
                    ++failed;
                }
            }
        });
    }
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (std::thread& thread : threads) thread.join();
    const double elapsed = millis(Clock::now() - start) / 1000.0;
    std::printf("%d clients at cache hits: %.0f requests/s over %.1f s (%ld failed)\n", clients,
                double(done.load()) / elapsed, elapsed, failed.load());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    int seconds = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
    }
    // No rate limit: the benchmark is one client as far as the limit can tell.
    const QStringList unlimited{"PILO_RATE_PER_MINUTE=0"};
    {
        pilo::test::DevService service(
            {.environment = unlimited + QStringList{"PILO_ENGINES=glossary"}});
        measureRoundTrips("cache hit (glossary chain)", service.port(), 2000,
                          [](int) { return std::string("你好世界"); });
        measureThroughput(service.port(), 64, seconds);
    }
    {
        pilo::test::FakeUpstream engine(
            [](const pilo::test::UpstreamRequest&, httplib::Response& response) {
                pilo::test::FakeUpstream::chatAnswer(response, QStringLiteral("hello"));
            });
        pilo::test::DevService service(
            {.environment =
                 unlimited +
                 QStringList{"PILO_ENGINES=openai",
                             "PILO_OPENAI_BASE_URL=" + QString::fromStdString(engine.url()) + "/v1",
                             "PILO_OPENAI_MODEL=bench", "PILO_OPENAI_API_KEY=sk-bench"}});
        measureRoundTrips("engine answering at once (miss)", service.port(), 2000,
                          [](int i) { return "文本 " + std::to_string(i); });
    }
    {
        // The same requests to a bare HTTPS server that answers at once: the client's, TLS's and
        // HTTP's share of the round trips above.
        httplib::SSLServer bare(
            pilo::test::DevService::devCertPath(QStringLiteral("server.pem")).toStdString().c_str(),
            pilo::test::DevService::devCertPath(QStringLiteral("server.key"))
                .toStdString()
                .c_str());
        bare.set_tcp_nodelay(true);
        bare.Post("/zovizadud", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"translation":"hello","cache_revision":"bare"})",
                                 "application/json");
        });
        const int port = bare.bind_to_any_port("127.0.0.1");
        std::thread serving([&] { bare.listen_after_bind(); });
        measureRoundTrips("bare HTTPS server (baseline)", port, 2000,
                          [](int) { return std::string("你好世界"); });
        bare.stop();
        serving.join();
    }
    return 0;
}
