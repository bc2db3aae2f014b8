// The quick panel beside the folded handle, driven through the application controller with a
// scripted transport: when it opens and closes, where, and what its translations show.
#include "app/editor.h"
#include "app/translation_window.h"
#include "common/event_loop.h"
#include "fakes/geometry_printing.h"
#include "folding/auto_collapse_controller.h"
#include "folding/fold_flight.h"
#include "folding/folded_handle.h"
#include "folding/folded_panel.h"
#include "folding/quick_translation_panel.h"
#include "platform/gateway_error.h"
#include "support/app_harness.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pilo {
namespace {

using namespace std::chrono_literals;

// Each test starts with the app folded by hand, the fold flight run to its end on the fake clock,
// and the handle on the right edge at x 1920.
class QuickPanel : public ::testing::Test, protected test::AppHarness {
  protected:
    void SetUp() override {
        AppEnvironment environment = AppHarness::environment();
        createApp(environment);
        app->buildWindow();
        app->startServiceClient();
        // Waits for the ready status so that the service client has started before the fold.
        ASSERT_TRUE(test::waitUntil(
            [&] { return app->statusText() == QString::fromUtf8("输入中文，表达简单一点。"); }));
        app->manuallyCollapse();
        ASSERT_TRUE(app->autoCollapse()->isFolded());
        // The quick panel waits for the fold's flight to end.
        ASSERT_TRUE(app->autoCollapse()->isTransitioning());
        // Advancing the fake clock by exactly the fold duration ends the flight, as the next
        // assertion checks.
        platform.clock.advance(FoldFlight::kFoldAnimationDuration);
        ASSERT_FALSE(app->autoCollapse()->isTransitioning());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->foldedPanel()));
        handle = app->foldedPanel()->frame();
        ASSERT_EQ(handle.maxX(), 1920) << "on the right edge";
    }

    // One poll tick with the pointer there.
    void pointerAt(Point point, bool buttonsDown = false) {
        // Sets the fake desktop's pointer, then advances 100 ms so that the controller's poll
        // reads it.
        platform.desktop.pointerState = {point, buttonsDown};
        platform.clock.advance(100ms);
    }
    // The pointer onto the handle: the crossing the desktop reports, then a tick there.
    void hover(bool buttonsDown = false) {
        // (13, 32) is the centre of the 26 by 64 handle in its own coordinates. The widget gets
        // the crossing before the poll sees the pointer there.
        QTest::mouseMove(app->foldedPanel()->handle(), QPoint(13, 32));
        pointerAt({handle.midX(), handle.midY()}, buttonsDown);
    }

    QuickTranslationController& quick() { return *app->quickTranslation(); }
    // The controller hands out its panel as a base pointer, which is null until the first hover
    // builds the panel.
    QuickTranslationPanel* panel() { return static_cast<QuickTranslationPanel*>(quick().panel()); }
    bool panelShown() { return panel() != nullptr && panel()->isVisible(); }
    void enter(const QString& text) {
        panel()->quickInput()->setText(text);
        QTest::keyClick(panel()->quickInput(), Qt::Key_Return);
    }
    QString output() { return panel()->quickOutput()->text(); }
    bool waitForOutput(const QString& text) {
        // Results arrive from the transport asynchronously, so the output is awaited rather than
        // read at once.
        return test::waitUntil([&] { return output() == text; });
    }

    Rect handle;
};

TEST_F(QuickPanel, OpensOnHoverLeftOfARightEdgeHandleAndClosesWhenThePointerLeavesBoth) {
    pointerAt({100, 100});
    EXPECT_EQ(panel(), nullptr) << "built on first hover";
    hover();
    ASSERT_TRUE(panelShown());
    const Rect frame = panel()->frame();
    // The panel is 540 by 72, its right edge 8 left of the handle and centred on it. With
    // handle.minX at 1894, x is 1894 − 540 − 8 = 1346.
    EXPECT_EQ(frame, Rect(handle.minX() - 540 - 8, handle.midY() - 36, 540, 72));
    EXPECT_TRUE(test::waitUntil([&] {
        return QApplication::focusWidget() == panel()->quickInput();
    })) << "ready for typing";

    // From the handle onto the panel and along it: it stays.
    pointerAt({frame.midX(), frame.midY()});
    pointerAt({frame.minX() + 1, frame.midY()});
    EXPECT_TRUE(panelShown());
    // Away while a button is held: it stays until the button is let go.
    pointerAt({100, 100}, true);
    EXPECT_TRUE(panelShown());
    pointerAt({100, 100});
    EXPECT_FALSE(panelShown());
}

TEST_F(QuickPanel, DoesNotOpenWithAButtonHeldOrWhileTheWindowTranslates) {
    // A button held at the first hover keeps the panel closed.
    hover(true);
    EXPECT_FALSE(panelShown());

    // The held call keeps the window translation busy until release().
    transport.holdNextCall();
    app->window()->input->setPlainText(QStringLiteral("你好"));
    app->performTranslation();
    ASSERT_TRUE(transport.waitForCalls(1));
    hover();
    EXPECT_FALSE(panelShown()) << "busy";
    transport.release();
    // Once the window is idle again, the next hover opens the panel.
    ASSERT_TRUE(test::waitUntil([&] { return !app->busy(); }));
    hover();
    EXPECT_TRUE(panelShown());
}

TEST_F(QuickPanel, StaysOpenWhileTranslatingAndClosesWhenTheHandleIsPressedOrUnfolded) {
    hover();
    transport.holdNextCall();
    enter(QStringLiteral("hello"));
    ASSERT_TRUE(transport.waitForCalls(1));
    pointerAt({100, 100});
    EXPECT_TRUE(panelShown()) << "not while a quick translation runs";
    transport.release();
    ASSERT_TRUE(waitForOutput(QStringLiteral("T:hello")));
    pointerAt({100, 100});
    EXPECT_FALSE(panelShown());

    hover();
    ASSERT_TRUE(panelShown());
    // A press on the handle hides the panel at the next poll. The release, with no move between,
    // is a click: it unfolds the window and the panel stays hidden.
    QTest::mousePress(app->foldedPanel()->handle(), Qt::LeftButton, {}, QPoint(13, 32));
    pointerAt({handle.midX(), handle.midY()});
    EXPECT_FALSE(panelShown()) << "hidden while the handle is held";
    QTest::mouseRelease(app->foldedPanel()->handle(), Qt::LeftButton, {}, QPoint(13, 32));
    EXPECT_FALSE(app->autoCollapse()->isFolded()) << "the click unfolded";
    EXPECT_FALSE(panelShown());
}

TEST_F(QuickPanel, TranslatesWithTheCapitalisationAndCopiesTheResult) {
    app->setCapitalization(CapitalizationStyle::upperFirst);
    transport.answer = [](const QJsonObject&) {
        return QJsonObject{{"translation", "good morning"}};
    };
    hover();
    transport.holdNextCall();
    // Leading spaces and the trailing newline are trimmed before sending. upperFirst turns the
    // answer "good morning" into "Good morning".
    enter(QStringLiteral("  早上好\n"));
    ASSERT_TRUE(transport.waitForCalls(1));
    EXPECT_EQ(output(), QStringLiteral("翻译中…"));
    EXPECT_FALSE(panel()->quickCopyButton()->isEnabled());
    EXPECT_TRUE(app->busy());
    // The quick translation marks the app busy but leaves the window's spinner and button title
    // unchanged.
    const TranslationView window = app->translation().view();
    EXPECT_FALSE(window.spinning) << "the window's spinner stays still";
    EXPECT_EQ(window.translateTitle, QStringLiteral("翻译"));
    transport.release();
    ASSERT_TRUE(waitForOutput(QStringLiteral("Good morning")));
    EXPECT_EQ(transport.lastBody().value("text").toString(), QStringLiteral("早上好"));
    EXPECT_EQ(transport.lastBody().value("direction").toString(), QStringLiteral("zh_to_en"));
    EXPECT_FALSE(app->busy());
    EXPECT_FALSE(quick().quickBusy());
    ASSERT_TRUE(panel()->quickCopyButton()->isEnabled());
    panel()->quickCopyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Good morning"));
}

// A result longer than the field ends in "…" and shows whole in the tooltip (as plain text); the
// copy takes it whole. A result that fits has neither.
TEST_F(QuickPanel, ALongResultEndsInAnEllipsisAndShowsWholeInItsTooltip) {
    const QString longResult = QStringLiteral(
        "The quick brown fox jumps over the lazy dog while <b>the</b> panel stays narrow");
    const struct {
        QString result;
        bool cut;
    } cases[] = {{QStringLiteral("Good morning"), false}, {longResult, true}};
    hover();
    for (const auto& c : cases) {
        transport.answer = [&](const QJsonObject&) {
            return QJsonObject{{"translation", c.result}};
        };
        // Appending 0 or 1 makes each round's input different, so each round sends a fresh
        // request.
        enter(QStringLiteral("早上好") + QString::number(c.cut));
        ASSERT_TRUE(waitForOutput(c.result));
        QLineEdit* field = panel()->quickOutput();
        // shownText holds what the field draws, which may be cut, while text() keeps the whole
        // result.
        const QString shown = field->property("shownText").toString();
        QTextDocument tip;
        // The tooltip may be rich text. Its plain text is compared with the result, which itself
        // contains <b> tags that must come out literally.
        tip.setHtml(field->toolTip());
        if (c.cut) {
            EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
            // The cut text must fit the field's width in the field's own font.
            EXPECT_LE(field->fontMetrics().horizontalAdvance(shown), field->width());
            EXPECT_EQ(Qt::mightBeRichText(field->toolTip()) ? tip.toPlainText() : field->toolTip(),
                      c.result);
        } else {
            EXPECT_EQ(shown, c.result);
            EXPECT_TRUE(field->toolTip().isEmpty());
        }
        panel()->quickCopyButton()->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.result);
    }
}

TEST_F(QuickPanel, RefusesEmptyTooLongAndBlockedTextsWithAMessage) {
    hover();
    const struct {
        const char* name;
        QString text;
        std::function<void(bool)> set;
        QString message;
    } cases[] = {
        {"only spaces", QStringLiteral(" \n\t "), [](bool) {}, QStringLiteral("请输入 1–3000 字")},
        {"3001 scalars", QString(3000, QChar(u'字')) + QStringLiteral("😀"), [](bool) {},
         QStringLiteral("请输入 1–3000 字")},
        {"a screenshot translation running", QStringLiteral("你好"),
         [&](bool on) {
             if (on) {
                 app->translation().blockers().add(blockerReasons::kScreenshot);
             } else {
                 app->translation().blockers().remove(blockerReasons::kScreenshot);
             }
         },
         QStringLiteral("请等待当前操作完成")},
        {"an update installing", QStringLiteral("你好"),
         [&](bool on) {
             if (on) {
                 app->translation().blockers().add(blockerReasons::kUpdateInstalling);
             } else {
                 app->translation().blockers().remove(blockerReasons::kUpdateInstalling);
             }
         },
         QStringLiteral("请等待当前操作完成")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each blocker is removed again before the next case, so only one applies at a time.
        c.set(true);
        enter(c.text);
        EXPECT_EQ(output(), c.message);
        EXPECT_FALSE(panel()->quickCopyButton()->isEnabled());
        c.set(false);
    }
    EXPECT_EQ(transport.calls(), 0);
    // Exactly 3000 scalars go out.
    enter(QString(2999, QChar(u'字')) + QStringLiteral("😀"));
    EXPECT_TRUE(transport.waitForCalls(1));
}

TEST_F(QuickPanel, AResultForTextThatChangedMeanwhileIsNotShown) {
    hover();
    transport.holdNextCall();
    enter(QStringLiteral("hello"));
    ASSERT_TRUE(transport.waitForCalls(1));
    // Changing the input while the call is held clears the output at once and makes the answer
    // that arrives later stale.
    panel()->quickInput()->setText(QStringLiteral("hello again"));
    EXPECT_EQ(output(), QString()) << "typing clears the result";
    transport.release();
    ASSERT_TRUE(waitForOutput(QStringLiteral("内容已更改，请重新翻译")));
    EXPECT_FALSE(panel()->quickCopyButton()->isEnabled());
    EXPECT_FALSE(app->busy());

    // Edited and edited back: still stale.
    transport.holdNextCall();
    enter(QStringLiteral("hello there"));
    ASSERT_TRUE(transport.waitForCalls(2));
    panel()->quickInput()->setText(QStringLiteral("hello ther"));
    panel()->quickInput()->setText(QStringLiteral("hello there"));
    transport.release();
    EXPECT_TRUE(waitForOutput(QStringLiteral("内容已更改，请重新翻译")));
}

TEST_F(QuickPanel, AWindowTranslationStartedMeanwhileOwnsTheResult) {
    hover();
    transport.holdNextCall();
    enter(QStringLiteral("hello"));
    ASSERT_TRUE(transport.waitForCalls(1));
    // A window translation started while the quick one is held takes over, and quickBusy drops at
    // once.
    app->window()->input->setPlainText(QStringLiteral("你好"));
    app->performTranslation();
    EXPECT_FALSE(quick().quickBusy());
    transport.release();
    ASSERT_TRUE(test::waitUntil([&] { return app->rawOutput() == QStringLiteral("T:你好"); }));
    // Spins the event loop for 100 ms so that a late quick result would have had time to land.
    test::spinFor(100);
    EXPECT_EQ(output(), QStringLiteral("翻译中…")) << "the quick result never arrives";
    EXPECT_FALSE(app->busy());
}

TEST_F(QuickPanel, AServiceFailureShowsItsMessage) {
    // Every call throws, so the panel shows the error's own message.
    transport.answer = [](const QJsonObject&) -> QJsonObject {
        throw GatewayError(QStringLiteral("翻译服务暂时不可用"));
    };
    hover();
    enter(QStringLiteral("hello"));
    ASSERT_TRUE(waitForOutput(QStringLiteral("翻译服务暂时不可用")));
    EXPECT_FALSE(panel()->quickCopyButton()->isEnabled());
    EXPECT_FALSE(app->busy());
}

// Without a bundle the gateway is never created, and a quick translation asks the user to wait
// instead of sending.
TEST(QuickPanelWithoutService, AsksToWait) {
    QTemporaryDir temp;
    UserDefaults defaults(temp.path() + "/defaults.ini");
    test::FakePlatform platform(temp.path() + "/trash");
    AppEnvironment environment;
    environment.bundlePath = temp.path() + "/not-a-bundle";
    AppDelegate app({}, defaults, platform.services, environment);
    app.buildWindow();
    app.startServiceClient();
    ASSERT_EQ(app.gateway(), nullptr);
    app.manuallyCollapse();
    platform.clock.advance(FoldFlight::kFoldAnimationDuration);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.foldedPanel()));
    const Rect handle = app.foldedPanel()->frame();
    QTest::mouseMove(app.foldedPanel()->handle(), QPoint(13, 32));
    platform.desktop.pointerState = {{handle.midX(), handle.midY()}, false};
    platform.clock.advance(100ms);
    auto* panel = static_cast<QuickTranslationPanel*>(app.quickTranslation()->panel());
    ASSERT_NE(panel, nullptr);
    panel->quickInput()->setText(QStringLiteral("hello"));
    QTest::keyClick(panel->quickInput(), Qt::Key_Return);
    // The message is already shown right after Return, with no wait.
    EXPECT_EQ(panel->quickOutput()->text(), QStringLiteral("请等待当前操作完成"));
}

}  // namespace
}  // namespace pilo
