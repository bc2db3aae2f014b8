// The gateway's translation flow with the network replaced by an injected transport.
#include "common/event_loop.h"
#include "common/outcome.h"
#include "common/scripted_transport.h"
#include "common/test_bundle.h"
#include "platform/bundle.h"
#include "platform/gateway_error.h"
#include "translation/gateway.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace pilo {
namespace {

// Each test gets a fresh bundle, support folder and scripted transport, and a Gateway built from
// all three. The gateway writes its translation cache under the support folder, so no state
// carries from one test to the next.
class GatewayTransportTest : public ::testing::Test {
  protected:
    // The origin must use https: the GatewayConstruction test shows that an http origin makes
    // construction throw. The fourth constructor argument is left empty.
    GatewayTransportTest()
        : bundle(QStringLiteral("https://127.0.0.1:1/")),
          gateway(Bundle(bundle.path()), support.path(), transport.function(), {}) {}

    // Runs one zhToEn text translation and waits for its callback. A value comes back as is, and a
    // failure as error: plus its localized description. A wait that ends with no result gives an
    // empty string.
    QString translate(const QString& text) {
        test::Outcome<QString> outcome;
        gateway.zovizadud(text, TranslationDirection::zhToEn, outcome.callback());
        // EXPECT, not ASSERT: gtest's ASSERT macros return void and cannot be used in a function
        // that returns QString. A timeout therefore falls through to the empty result below.
        EXPECT_TRUE(test::waitUntil([&] { return outcome.calls > 0; }));
        if (!outcome.result) return {};
        return outcome.result->ok() ? outcome.result->value()
                                    : "error:" + outcome.result->error().localizedDescription();
    }

    test::TestBundle bundle;
    QTemporaryDir support;
    test::ScriptedTransport transport;
    // Declared last because members are built in declaration order, and the gateway's initializer
    // reads bundle.path(), support.path() and transport.function().
    Gateway gateway;
};

// The default scripted answer prefixes the text with T:. The request goes to path zovizadud with
// the direction spelled zh_to_en. The repeat is answered without a second transport call.
TEST_F(GatewayTransportTest, SendsTextAndDirectionAndCachesTheAnswer) {
    EXPECT_EQ(translate("你好"), "T:你好");
    EXPECT_EQ(transport.lastPath(), "zovizadud");
    EXPECT_EQ(transport.lastBody(), (QJsonObject{{"text", "你好"}, {"direction", "zh_to_en"}}));
    EXPECT_EQ(translate("你好"), "T:你好");
    EXPECT_EQ(transport.calls(), 1) << "the second identical translation comes from the cache";
    EXPECT_TRUE(QFile::exists(support.path() + "/translation-cache.json"));
}

TEST_F(GatewayTransportTest, LineModeSendsJoinedTextAndLines) {
    // Replaces the default answer with one that prefixes each entry of the request's lines array
    // with L:, so the result also shows that the order was kept.
    transport.answer = [](const QJsonObject& body) {
        QJsonArray lines;
        for (const auto& line : body.value("lines").toArray()) lines.append("L:" + line.toString());
        return QJsonObject{{"lines", lines}};
    };
    test::Outcome<QStringList> outcome;
    gateway.zovizadudLines({"一", "二"}, TranslationDirection::enToZh, outcome.callback());
    ASSERT_TRUE(test::waitUntil([&] { return outcome.calls > 0; }));
    ASSERT_TRUE(outcome.result->ok());
    EXPECT_EQ(outcome.result->value(), (QStringList{"L:一", "L:二"}));
    // Line mode sends the lines joined by a newline as text, together with the lines array itself,
    // and enToZh is spelled en_to_zh.
    EXPECT_EQ(transport.lastBody(), (QJsonObject{{"text", "一\n二"},
                                                 {"direction", "en_to_zh"},
                                                 {"lines", QJsonArray{"一", "二"}}}));
}

// Text mode refuses a blank or non-string translation. Line mode, asked for two lines, refuses a
// single line, a blank line, or a string where an array belongs. Each mode fails with its own
// message.
TEST_F(GatewayTransportTest, InvalidAnswersGiveTheModesMessage) {
    struct Case {
        QJsonObject answer;
        bool lines;
        QString message;
    } cases[] = {
        {{{"translation", " \n\t"}}, false, QString::fromUtf8("没有收到有效结果，请重试。")},
        {{{"translation", 5}}, false, QString::fromUtf8("没有收到有效结果，请重试。")},
        {{{"lines", QJsonArray{"a"}}}, true, QString::fromUtf8("译文行数不匹配，请重新翻译。")},
        {{{"lines", QJsonArray{"a", " "}}},
         true,
         QString::fromUtf8("译文行数不匹配，请重新翻译。")},
        {{{"lines", "a\nb"}}, true, QString::fromUtf8("译文行数不匹配，请重新翻译。")},
    };
    int n = 0;
    for (const auto& c : cases) {
        transport.answer = [&](const QJsonObject&) { return c.answer; };
        const QString text = QString::number(n++);  // a new text each time: no cache hits
        QString got;
        if (c.lines) {
            test::Outcome<QStringList> outcome;
            gateway.zovizadudLines({text, text + "b"}, TranslationDirection::zhToEn,
                                   outcome.callback());
            ASSERT_TRUE(test::waitUntil([&] { return outcome.calls > 0; }));
            // A success is turned into ok so that it fails the message comparison instead of
            // passing unnoticed.
            got = outcome.result->ok() ? "ok" : outcome.result->error().localizedDescription();
        } else {
            got = translate(text).remove("error:");
        }
        EXPECT_EQ(got, c.message);
    }
    // An error thrown by the transport reaches the callback with its own localized description
    // unchanged.
    transport.answer = [](const QJsonObject&) -> QJsonObject { throw GatewayError("自定义错误"); };
    EXPECT_EQ(translate("x"), "error:自定义错误");
}

// The first call is held in the transport, and waitForCalls makes sure it is in flight before two
// newer requests supersede it. After release only the last callback runs. spinFor gives any late
// callbacks 200 ms to show up before the test checks that none did.
TEST_F(GatewayTransportTest, OnlyTheLatestTranslationCompletes) {
    transport.holdNextCall();
    test::Outcome<QString> first, second;
    gateway.zovizadud("一", TranslationDirection::zhToEn, first.callback());
    ASSERT_TRUE(transport.waitForCalls(1));
    test::Outcome<QStringList> lines;  // a line translation supersedes a text translation too
    gateway.zovizadudLines({"二"}, TranslationDirection::zhToEn, lines.callback());
    gateway.zovizadud("三", TranslationDirection::zhToEn, second.callback());
    transport.release();
    ASSERT_TRUE(test::waitUntil([&] { return second.calls > 0; }));
    test::spinFor(200);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(lines.calls, 0);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.result->value(), "T:三");
}

// The cache is cleared while an answer is held. That answer still reaches its caller, but
// translating the same text again needs a second transport call.
TEST_F(GatewayTransportTest, AnswerInFlightDuringClearIsNotCached) {
    transport.holdNextCall();
    test::Outcome<QString> outcome;
    gateway.zovizadud("一", TranslationDirection::zhToEn, outcome.callback());
    ASSERT_TRUE(transport.waitForCalls(1));
    test::Outcome<void> cleared;
    gateway.clearCache(cleared.callback());
    ASSERT_TRUE(test::waitUntil([&] { return cleared.calls > 0; }));
    EXPECT_TRUE(cleared.result->ok());
    transport.release();
    ASSERT_TRUE(test::waitUntil([&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.result->value(), "T:一") << "the answer is still delivered";
    EXPECT_EQ(translate("一"), "T:一");
    EXPECT_EQ(transport.calls(), 2) << "but it was not stored";
}

TEST_F(GatewayTransportTest, AccountChangeEmptiesTheCache) {
    translate("一");
    // Switching account drops the cached answer, so the second identical translation goes to the
    // transport again.
    gateway.accountDidChange();
    translate("一");
    EXPECT_EQ(transport.calls(), 2);
}

TEST_F(GatewayTransportTest, StopSilencesTheActiveTranslation) {
    transport.holdNextCall();
    test::Outcome<QString> outcome;
    gateway.zovizadud("一", TranslationDirection::zhToEn, outcome.callback());
    ASSERT_TRUE(transport.waitForCalls(1));
    // Stopping while the call is held means its callback never runs, even after the transport
    // answers.
    gateway.stop();
    transport.release();
    test::spinFor(200);
    EXPECT_EQ(outcome.calls, 0);
}

TEST_F(GatewayTransportTest, ConnectSucceedsOnTheMainThread) {
    test::Outcome<void> outcome;
    gateway.connect(outcome.callback());
    ASSERT_TRUE(test::waitUntil([&] { return outcome.calls > 0; }));
    EXPECT_TRUE(outcome.result->ok());
}

// An http origin makes construction throw with the incomplete-resources message. With an https
// bundle, construction creates the support path, including its missing parent folder b.
TEST(GatewayConstruction, FailsWithTheTrustErrorAndCreatesTheSupportFolder) {
    QTemporaryDir support;
    test::TestBundle bad(QStringLiteral("http://127.0.0.1/"));
    try {
        Gateway gateway(Bundle(bad.path()), support.path() + "/a", {}, {});
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.localizedDescription(),
                  QString::fromUtf8("应用资源不完整，请重新安装墨舟。"));
    }
    test::TestBundle good(QStringLiteral("https://127.0.0.1/"));
    Gateway gateway(Bundle(good.path()), support.path() + "/b/PiloZovizadud", {}, {});
    EXPECT_TRUE(QFileInfo(support.path() + "/b/PiloZovizadud").isDir());
}

}  // namespace
}  // namespace pilo
