// The window's typing and translating rules, without a window.
#include "app/translation_flow.h"
#include "platform/gateway_error.h"

#include <gtest/gtest.h>

namespace pilo {
namespace {

const QString kHint = QString::fromUtf8("输入中文，表达简单一点。");

TEST(TranslationFlow, TypingSetsDirectionCounterStatusAndEnablement) {
    struct Case {
        const char* text;
        TranslationDirection direction;
        const char* counter;
        bool overLimit;
        const char* status;
        bool error;
        bool enabled;
    } cases[] = {
        {"你好", TranslationDirection::zhToEn, "2 / 3000", false, "输入中文，表达简单一点。", false,
         true},
        {"hello", TranslationDirection::enToZh, "5 / 3000", false, "输入中文，表达简单一点。",
         false, true},
        {" \n\t ", TranslationDirection::zhToEn, "4 / 3000", false, "输入中文，表达简单一点。",
         false, false},
    };
    for (const Case& c : cases) {
        TranslationFlow flow;
        flow.textDidChange(QString::fromUtf8(c.text));
        const TranslationView view = flow.view();
        EXPECT_EQ(view.direction, c.direction) << c.text;
        EXPECT_EQ(view.counterText, QString::fromUtf8(c.counter)) << c.text;
        EXPECT_EQ(view.counterOverLimit, c.overLimit) << c.text;
        EXPECT_EQ(view.status, QString::fromUtf8(c.status)) << c.text;
        EXPECT_EQ(view.statusIsError, c.error) << c.text;
        EXPECT_EQ(view.translateEnabled, c.enabled) << c.text;
        EXPECT_EQ(flow.revision(), 1);
    }
}

TEST(TranslationFlow, TheLimitIsThreeThousandScalarsNotUtf16Units) {
    const QString emoji = QString::fromUtf8("😀");
    TranslationFlow flow;
    flow.textDidChange(emoji.repeated(3000));
    EXPECT_TRUE(flow.view().translateEnabled);
    EXPECT_FALSE(flow.view().counterOverLimit);
    EXPECT_TRUE(flow.performTranslation(true).has_value());

    TranslationFlow over;
    over.textDidChange(emoji.repeated(3001));
    EXPECT_EQ(over.view().counterText, "3001 / 3000");
    EXPECT_TRUE(over.view().counterOverLimit);
    EXPECT_FALSE(over.view().translateEnabled);
    EXPECT_EQ(over.view().status, QString::fromUtf8("文字超过 3000 字，请缩短后翻译。"));
    EXPECT_TRUE(over.view().statusIsError);
    EXPECT_FALSE(over.performTranslation(true).has_value());
    EXPECT_EQ(over.translationRequestID(), 0);
}

TEST(TranslationFlow, GuardsRefuseWithoutStartingARequest) {
    TranslationFlow blank;
    blank.textDidChange(QStringLiteral("   "));
    EXPECT_FALSE(blank.performTranslation(true));
    EXPECT_EQ(blank.view().status, kHint);

    TranslationFlow blocked;
    blocked.textDidChange(QStringLiteral("hello"));
    blocked.blockers().add(QStringLiteral("screenshot"));
    EXPECT_FALSE(blocked.view().translateEnabled);
    EXPECT_FALSE(blocked.performTranslation(true));
    EXPECT_FALSE(blocked.busy());
    blocked.blockers().remove(QStringLiteral("screenshot"));
    EXPECT_TRUE(blocked.view().translateEnabled);

    TranslationFlow noService;
    noService.textDidChange(QStringLiteral("hello"));
    EXPECT_FALSE(noService.performTranslation(false));
    EXPECT_EQ(noService.view().status, QString::fromUtf8("服务连接失败，请重新打开墨舟。"));
    EXPECT_TRUE(noService.view().statusIsError);
    EXPECT_FALSE(noService.busy());
}

TEST(TranslationFlow, ATicketCarriesTheTrimmedTextAndItsDirection) {
    TranslationFlow flow;
    flow.textDidChange(QString::fromUtf8("  good morning 你\n"));
    const auto ticket = flow.performTranslation(true);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->text, QString::fromUtf8("good morning 你"));
    EXPECT_EQ(ticket->direction, translationDirection(ticket->text));
    EXPECT_EQ(ticket->requestID, 1);
    EXPECT_EQ(ticket->revision, flow.revision());
    const TranslationView busy = flow.view();
    EXPECT_TRUE(busy.spinning);
    EXPECT_EQ(busy.translateTitle, QString::fromUtf8("翻译中…"));
    EXPECT_EQ(busy.status, QString::fromUtf8("正在翻译…"));
    EXPECT_FALSE(busy.copyEnabled);
}

TEST(TranslationFlow, FinishingAppliesOnlyTheLatestTicketOfTheCurrentText) {
    TranslationFlow flow;
    flow.setCapitalization(CapitalizationStyle::upperFirst);
    flow.textDidChange(QString::fromUtf8("你好"));
    const auto first = flow.performTranslation(true);
    const auto second = flow.performTranslation(true);
    ASSERT_TRUE(first && second);

    // The superseded answer arrives last and changes nothing.
    EXPECT_EQ(flow.finish(QStringLiteral("second"), *second), TranslationFlow::Finish::translated);
    EXPECT_EQ(flow.finish(QStringLiteral("first"), *first), TranslationFlow::Finish::superseded);
    const TranslationView view = flow.view();
    EXPECT_EQ(view.output, "Second");
    EXPECT_EQ(flow.rawOutput(), "second");
    EXPECT_EQ(view.status, QString::fromUtf8("翻译完成"));
    EXPECT_FALSE(view.spinning);
    EXPECT_EQ(view.translateTitle, QString::fromUtf8("翻译"));
    EXPECT_TRUE(view.copyEnabled);
    flow.copied();
    EXPECT_EQ(flow.view().status, QString::fromUtf8("已复制"));
}

TEST(TranslationFlow, AnEditDuringTheRequestOrAnErrorShowsNoResult) {
    TranslationFlow edited;
    edited.textDidChange(QStringLiteral("hello"));
    const auto ticket = edited.performTranslation(true);
    edited.textDidChange(QStringLiteral("hello"));  // typed back: still another revision
    EXPECT_EQ(edited.view().status, QString::fromUtf8("正在翻译…")) << "busy keeps its status";
    EXPECT_EQ(edited.finish(QString::fromUtf8("你好"), *ticket), TranslationFlow::Finish::edited);
    EXPECT_EQ(edited.view().status, QString::fromUtf8("内容已更改，请重新翻译。"));
    EXPECT_FALSE(edited.view().statusIsError);
    EXPECT_TRUE(edited.view().output.isEmpty());
    EXPECT_FALSE(edited.busy());

    TranslationFlow failed;
    failed.textDidChange(QStringLiteral("hello"));
    const auto failing = failed.performTranslation(true);
    const QString message = gatewayMessages::kUnavailable;
    EXPECT_EQ(failed.finish(GatewayError(message), *failing), TranslationFlow::Finish::failed);
    EXPECT_EQ(failed.view().status, message);
    EXPECT_TRUE(failed.view().statusIsError);
    EXPECT_TRUE(failed.view().output.isEmpty());
    EXPECT_FALSE(failed.view().copyEnabled);
}

}  // namespace
}  // namespace pilo
