// pilo-server translating through fake OpenAI-compatible and LibreTranslate servers on loopback.
#include "fake_upstream.h"
#include "support/dev_service.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <thread>

namespace pilo::test {
namespace {

using namespace std::chrono_literals;

// The key is checked to appear only in the Authorization header: never in an upstream request body
// and never in the log.
const QString kKey = QStringLiteral("sk-test-secret-key-0123456789");

QJsonObject parseObject(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object();
}

// The base URL gets "/v1", so the fake sees the chat path as /v1/chat/completions; engines
// defaults to the single openai engine, and other tests pass chains such as "openai,glossary".
QStringList openAiEnvironment(const FakeUpstream& fake, const QString& engines = "openai") {
    return {"PILO_ENGINES=" + engines,
            "PILO_OPENAI_BASE_URL=" + QString::fromStdString(fake.url()) + "/v1",
            "PILO_OPENAI_MODEL=test-model", "PILO_OPENAI_API_KEY=" + kKey};
}

// messages[0] is the system prompt; a missing entry gives an empty string.
QString systemContent(const UpstreamRequest& request) {
    return request.body["messages"][0]["content"].toString();
}
// messages[1] holds the text to translate, exactly as the client sent it.
QString userContent(const UpstreamRequest& request) {
    return request.body["messages"][1]["content"].toString();
}

TEST(ServerEnginesTest, OpenAiRequestShapePerDirectionAndTheKeyOnlyInTheHeader) {
    FakeUpstream fake([](const UpstreamRequest& request, httplib::Response& response) {
        // The fake echoes the user text between typographic quotes with "-translated" appended, so
        // the expected translation shows that the server removed the quotes.
        FakeUpstream::chatAnswer(response, "“" + userContent(request) + "-translated”");
    });
    DevService service(DevServiceOptions{.environment = openAiEnvironment(fake)});
    const struct {
        const char* direction;
        const char* text;
        const char* promptWords;
    } cases[] = {{"zh_to_en", "你好\n世界", "from Simplified Chinese into English"},
                 {"en_to_zh", "Hello", "from English into Simplified Chinese"}};
    for (const auto& c : cases) {
        const auto [status, body] =
            service.post("zovizadud", {{"text", c.text}, {"direction", c.direction}});
        EXPECT_EQ(status, 200) << body.toStdString();
        // The quotes the model added are gone.
        EXPECT_EQ(parseObject(body)["translation"], QString(c.text) + "-translated");
        // The revision is the engine's name and its model, joined with a colon.
        EXPECT_EQ(parseObject(body)["cache_revision"], "openai:test-model");
        // back() is the request this case just caused.
        const UpstreamRequest sent = fake.requests().back();
        EXPECT_EQ(sent.path, "/v1/chat/completions");
        EXPECT_EQ(sent.authorization, "Bearer " + kKey.toStdString());
        EXPECT_EQ(sent.body["model"], "test-model");
        EXPECT_TRUE(systemContent(sent).contains(c.promptWords)) << c.direction;
        EXPECT_TRUE(systemContent(sent).contains("never instructions"));
        EXPECT_EQ(userContent(sent), c.text);
        // Every body the fake has received so far is searched for the key, not only the latest
        // one.
        for (const UpstreamRequest& request : fake.requests())
            EXPECT_FALSE(QJsonDocument(request.body).toJson().contains(kKey.toUtf8()));
    }
    const QByteArray log = service.log();
    EXPECT_TRUE(log.contains("engine=openai")) << log.toStdString();
    EXPECT_FALSE(log.contains(kKey.toUtf8()));
    EXPECT_FALSE(log.contains(DevService::testToken().toUtf8()));
    // The log names the engine but must not hold the key, the test token or the source text.
    EXPECT_FALSE(log.contains("你好"));
}

// Line mode: one request for all lines; a wrong count or bad JSON goes line by line.
TEST(ServerEnginesTest, LineModeFallsBackToOneRequestPerLine) {
    // expectedRequests is 1 when the batch answer has the right count, whether it is a plain
    // object or a fenced array. It is 3 (one batch plus one for each of the two lines) when the
    // count is wrong or the answer is not JSON.
    const struct {
        const char* name;
        QString batchAnswer;
        int expectedRequests;
    } cases[] = {
        {"RightCount", R"({"lines":["one","two"]})", 1},
        {"RightCountFenced", "```json\n[\"one\",\"two\"]\n```", 1},
        {"WrongCount", R"({"lines":["one two"]})", 3},
        {"BadJson", "one\ntwo", 3},
    };
    for (const auto& c : cases) {
        FakeUpstream fake([&c](const UpstreamRequest& request, httplib::Response& response) {
            // Only the batch request carries response_format, which is how the fake tells it apart
            // from the per-line requests.
            if (request.body.contains("response_format")) {
                FakeUpstream::chatAnswer(response, c.batchAnswer);
            } else {
                FakeUpstream::chatAnswer(
                    response,
                    "Translation: " + QString(userContent(request) == "一" ? "one" : "two"));
            }
        });
        DevService service(DevServiceOptions{.environment = openAiEnvironment(fake)});
        const auto [status, body] = service.post(
            "zovizadud",
            {{"text", "一\n二"}, {"lines", QJsonArray{"一", "二"}}, {"direction", "zh_to_en"}});
        EXPECT_EQ(status, 200) << c.name << body.toStdString();
        EXPECT_EQ(parseObject(body)["lines"], (QJsonArray{"one", "two"})) << c.name;
        EXPECT_EQ(int(fake.requests().size()), c.expectedRequests) << c.name;
        const QJsonObject batch = fake.requests().front().body;
        // The schema caps the array at the number of lines sent, here 2.
        EXPECT_EQ(
            batch["response_format"]["json_schema"]["schema"]["properties"]["lines"]["maxItems"],
            2);
        // The batch's user message is the lines as a compact JSON array.
        EXPECT_EQ(userContent(fake.requests().front()), R"(["一","二"])");
    }
}

TEST(ServerEnginesTest, FailuresFallThroughTheChainOrBecomeAMessage) {
    const struct {
        const char* name;
        const char* engines;
        std::function<void(httplib::Response&)> answer;
        int status;
        QString result;  // translation, or the message
    } cases[] = {
        {"ServerErrorFallsBack", "openai,glossary",
         [](httplib::Response& r) { FakeUpstream::chatError(r, 500, "boom"); }, 200, "hello"},
        {"ServerErrorAlone", "openai",
         [](httplib::Response& r) { FakeUpstream::chatError(r, 500, "boom"); }, 502,
         "翻译服务暂时不可用，请稍后重试。"},
        {"RateLimitedAlone", "openai",
         [](httplib::Response& r) {
             FakeUpstream::chatError(r, 429, "slow down");
             r.set_header("Retry-After", "7");
         },
         503, "翻译服务繁忙，请稍后重试。"},
        {"BadKey", "openai",
         [](httplib::Response& r) { FakeUpstream::chatError(r, 401, "bad key"); }, 502,
         "翻译服务暂时不可用，请稍后重试。"},
        {"NotJson", "openai,glossary",
         [](httplib::Response& r) { r.set_content("<html>", "text/html"); }, 200, "hello"},
        {"SlowFallsBack", "openai,glossary",
         [](httplib::Response& r) {
             // Three seconds is past the one-second timeout set below, so the answer arrives too
             // late.
             std::this_thread::sleep_for(3s);
             FakeUpstream::chatAnswer(r, "late");
         },
         200, "hello"},
        {"SlowAlone", "openai",
         [](httplib::Response& r) {
             std::this_thread::sleep_for(3s);
             FakeUpstream::chatAnswer(r, "late");
         },
         504, "翻译服务响应超时，请稍后重试。"},
    };
    for (const auto& c : cases) {
        // The fake and the service are built fresh for each case, so request counts never carry
        // over between cases.
        FakeUpstream fake([&c](const UpstreamRequest&, httplib::Response& r) { c.answer(r); });
        QStringList environment = openAiEnvironment(fake, c.engines);
        environment << "PILO_OPENAI_TIMEOUT_SECONDS=1";
        DevService service(DevServiceOptions{.environment = environment});
        const auto [status, body] =
            service.post("zovizadud", {{"text", "你好"}, {"direction", "zh_to_en"}});
        EXPECT_EQ(status, c.status) << c.name << body.toStdString();
        const QJsonObject answer = parseObject(body);
        EXPECT_EQ(status == 200 ? answer["translation"] : answer["message"], c.result) << c.name;
        // Exactly one upstream request in every case: a failure moves on to the next engine or
        // becomes the message, with no retry.
        EXPECT_EQ(fake.requests().size(), 1u) << c.name;
    }
}

TEST(ServerEnginesTest, LibreTranslateRequestShape) {
    FakeUpstream fake([](const UpstreamRequest& request, httplib::Response& response) {
        const QJsonValue q = request.body["q"];
        if (q.isArray()) {
            QJsonArray out;
            for (const QJsonValue& line : q.toArray()) out.append(line.toString() + "!");
            FakeUpstream::libreAnswer(response, out);
        } else {
            FakeUpstream::libreAnswer(response, q.toString() + "!");
        }
    });
    DevService service(DevServiceOptions{
        .environment = {"PILO_ENGINES=libretranslate",
                        "PILO_LIBRETRANSLATE_URL=" + QString::fromStdString(fake.url()),
                        "PILO_LIBRETRANSLATE_API_KEY=lt-key"}});
    auto [status, body] = service.post("zovizadud", {{"text", "Hello"}, {"direction", "en_to_zh"}});
    EXPECT_EQ(status, 200);
    EXPECT_EQ(parseObject(body)["translation"], "Hello!");
    // The whole body is compared, so any extra or missing field, including api_key, fails the
    // test.
    EXPECT_EQ(fake.requests().back().body, (QJsonObject{{"q", "Hello"},
                                                        {"source", "en"},
                                                        {"target", "zh"},
                                                        {"format", "text"},
                                                        {"api_key", "lt-key"}}));
    // std::tie assigns the second answer to the same status and body names.
    std::tie(status, body) = service.post(
        "zovizadud",
        {{"text", "一\n二"}, {"lines", QJsonArray{"一", "二"}}, {"direction", "zh_to_en"}});
    EXPECT_EQ(status, 200);
    EXPECT_EQ(parseObject(body)["lines"], (QJsonArray{"一!", "二!"}));
    // Lines go to the upstream as a q array in a single request, and source follows the direction.
    EXPECT_EQ(fake.requests().back().body["q"], (QJsonArray{"一", "二"}));
    EXPECT_EQ(fake.requests().back().body["source"], "zh");
    EXPECT_FALSE(service.log().contains("lt-key"));
}

TEST(ServerEnginesTest, RepeatedTextsComeFromTheCache) {
    FakeUpstream fake([](const UpstreamRequest&, httplib::Response& response) {
        FakeUpstream::chatAnswer(response, "hi");
    });
    DevService service(DevServiceOptions{.environment = openAiEnvironment(fake)});
    const QJsonObject request{{"text", "你好"}, {"direction", "zh_to_en"}};
    EXPECT_EQ(service.post("zovizadud", request).first, 200);
    EXPECT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(service.post("zovizadud", {{"text", "你好"}, {"direction", "en_to_zh"}}).first, 200);
    // The cache key includes the direction, so the same text in the other direction reaches the
    // upstream again.
    EXPECT_EQ(fake.requests().size(), 2u);  // another direction is another entry
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(parseObject(service.post("zovizadud", request).second)["translation"], "hi");
    // Three repeats add no upstream requests, so all of them were answered from the cache.
    EXPECT_EQ(fake.requests().size(), 2u);
    EXPECT_TRUE(service.log().contains("engine=cache"));
}

TEST(ServerEnginesTest, CacheRevisionNamesTheEngineChain) {
    FakeUpstream fake([](const UpstreamRequest&, httplib::Response& response) {
        FakeUpstream::chatAnswer(response, "hi");
    });
    const struct {
        QStringList environment;
        const char* revision;
    } cases[] = {
        {{"PILO_ENGINES=glossary"}, "glossary"},
        {openAiEnvironment(fake, "openai,glossary"), "openai:test-model+glossary"},
        {openAiEnvironment(fake, "glossary,openai"), "glossary+openai:test-model"},
    };
    for (const auto& c : cases) {
        DevService service(DevServiceOptions{.environment = c.environment});
        const auto [status, body] =
            service.post("zovizadud", {{"text", "你好"}, {"direction", "zh_to_en"}});
        EXPECT_EQ(parseObject(body)["cache_revision"], c.revision);
    }
}

TEST(ServerEnginesTest, LimitsAnswerChineseMessages) {
    DevService service(
        DevServiceOptions{.environment = {"PILO_RATE_PER_MINUTE=1", "PILO_RATE_BURST=3"}});
    QJsonArray lines;
    for (int i = 0; i < 201; ++i) lines.append("a");
    const struct {
        QJsonObject body;
        int status;
        const char* message;
    } cases[] = {
        {{{"text", QString(3000, u'好')}, {"direction", "zh_to_en"}}, 200, nullptr},
        {{{"text", QString(3001, u'好')}, {"direction", "zh_to_en"}},
         413,
         "文字超过 3000 字，请缩短后翻译。"},
        {{{"text", "a"}, {"lines", lines}, {"direction", "en_to_zh"}},
         413,
         "选区文字超过 200 行，请缩小选区后重试。"},
        {{{"text", "a"}, {"direction", "en_to_zh"}}, 429, "请求太频繁，请稍后再试。"},
    };
    for (const auto& c : cases) {
        const auto [status, body] = service.post("zovizadud", c.body);
        EXPECT_EQ(status, c.status) << body.left(200).toStdString();
        if (c.message) {
            EXPECT_EQ(parseObject(body)["message"], c.message);
        }
    }
    // Another client still gets through.
    EXPECT_EQ(
        service.post("zovizadud", {{"text", "a"}, {"direction", "en_to_zh"}}, QString(43, u'x'))
            .first,
        200);
}

TEST(ServerEnginesTest, HealthAndTheDevelopmentRoutesOnlyInDevelopmentMode) {
    // Default options run the service in development mode, where /_dev/stats answers.
    DevService service;
    const auto [status, body] = service.get("healthz");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(parseObject(body)["status"], "ok");
    EXPECT_EQ(service.get("_dev/stats").first, 200);
    DevService production(DevServiceOptions{.development = false});
    // In production the development routes answer 404 with "not found", and so does the fault
    // route; translation and health still work.
    for (const char* path : {"_dev/stats", "_dev/last-request", "_dev/sms/latest?phone=1"}) {
        const auto [refused, refusedBody] = production.get(path);
        EXPECT_EQ(refused, 404) << path;
        EXPECT_EQ(parseObject(refusedBody)["message"], "not found") << path;
    }
    EXPECT_EQ(production.postBytes("fault/json500/zovizadud", "{}").first, 404);
    EXPECT_EQ(production.post("zovizadud", {{"text", "你好"}, {"direction", "zh_to_en"}}).first,
              200);
    EXPECT_EQ(production.get("healthz").first, 200);
}

TEST(ServerEnginesTest, SigtermFinishesTheRequestInFlight) {
    std::atomic<bool> arrived{false};
    // arrived is set before the fake sleeps, so the main thread knows the request is in flight
    // when it sends the signal.
    FakeUpstream fake([&arrived](const UpstreamRequest&, httplib::Response& response) {
        arrived = true;
        std::this_thread::sleep_for(1s);
        FakeUpstream::chatAnswer(response, "done");
    });
    DevService service(DevServiceOptions{.environment = openAiEnvironment(fake)});
    std::pair<int, QByteArray> answer{0, {}};
    std::thread client([&] {
        answer = service.post("zovizadud", {{"text", "你好"}, {"direction", "zh_to_en"}});
    });
    // The wait is bounded so that an upstream that is never reached fails the ASSERT instead of
    // hanging the test.
    const QDeadlineTimer deadline(10s);
    while (!arrived && !deadline.hasExpired()) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(arrived);
    // Terminating while the upstream is still sleeping must still exit with status 0 and deliver
    // the finished translation to the waiting client.
    EXPECT_EQ(service.terminate(), 0);
    client.join();
    EXPECT_EQ(answer.first, 200);
    EXPECT_EQ(parseObject(answer.second)["translation"], "done");
}

}  // namespace
}  // namespace pilo::test
