// The translation window's editing and translating flow, driven with simulated keys.
#include "app/bundle_info.h"
#include "app/colors.h"
#include "app/editor.h"
#include "app/ink.h"
#include "app/product_website.h"
#include "app/spinner.h"
#include "app/status_label.h"
#include "app/translation_texts.h"
#include "app/translation_window.h"
#include "app/white_title_button.h"
#include "common/event_loop.h"
#include "platform/gateway_error.h"
#include "platform/smoke_output.h"
#include "support/app_harness.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pilo {
namespace {

class TranslationWindowTest : public ::testing::Test, protected test::AppHarness {
  protected:
    void SetUp() override { start(); }

    void start() {
        AppEnvironment environment = AppHarness::environment();
        createApp(environment);
        app->buildMenu();
        app->buildWindow();
        app->startServiceClient();
        ASSERT_TRUE(test::waitUntil(
            [&] { return app->statusText() == QString::fromUtf8("输入中文，表达简单一点。"); }));
    }

    TranslationWindow& window() { return *app->window(); }
    Editor& input() { return *window().input; }
    void type(const QString& text) { input().setPlainText(text); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&input(), key, modifiers);
    }
    bool waitForStatus(const char* status) {
        return test::waitUntil([&] { return app->statusText() == QString::fromUtf8(status); });
    }
};

TEST_F(TranslationWindowTest, TypingFollowsTheDirectionAndCountsScalars) {
    type("hello");
    EXPECT_EQ(window().sourceHeading->text(), "ENGLISH");
    EXPECT_EQ(window().targetHeading->text(), QString::fromUtf8("中文"));
    EXPECT_EQ(input().placeholder(), QString::fromUtf8("Type English here…"));
    EXPECT_EQ(window().output->placeholder(), QString::fromUtf8("中文翻译会显示在这里"));
    EXPECT_EQ(window().count->text(), "5 / 3000");
    type("你好");
    EXPECT_EQ(window().sourceHeading->text(), QString::fromUtf8("中文"));
    EXPECT_EQ(input().placeholder(), QString::fromUtf8("在这里输入中文…"));
    type(QString::fromUtf8(
        "👍🏽"));  // an emoji with a modifier is two scalars, four UTF-16 units
    EXPECT_EQ(window().count->text(), "2 / 3000");
}

TEST_F(TranslationWindowTest, ThreeThousandScalarsIsTheLimit) {
    const QString emoji = QString::fromUtf8("😀");
    type(emoji.repeated(3000));
    EXPECT_EQ(window().count->text(), "3000 / 3000");
    EXPECT_NE(window().count->palette().color(QPalette::WindowText), QColor(255, 59, 48));
    EXPECT_TRUE(window().zovizadudButton->isEnabled());
    EXPECT_FALSE(app->statusIsError());

    type(emoji.repeated(3001));
    EXPECT_EQ(window().count->text(), "3001 / 3000");
    EXPECT_EQ(window().count->palette().color(QPalette::WindowText), QColor(255, 59, 48));
    EXPECT_FALSE(window().zovizadudButton->isEnabled());
    EXPECT_EQ(app->statusText(), QString::fromUtf8("文字超过 3000 字，请缩短后翻译。"));
    EXPECT_TRUE(app->statusIsError());
    press(Qt::Key_Return);
    EXPECT_EQ(app->translation().translationRequestID(), 0) << "no request was started";
    EXPECT_FALSE(app->busy());
    EXPECT_EQ(app->statusText(), QString::fromUtf8("文字超过 3000 字，请缩短后翻译。"));
    test::spinFor(100);
    EXPECT_EQ(transport.calls(), 0);
}

TEST_F(TranslationWindowTest, BlankTextIsNotTranslated) {
    type(" \n\t ");
    EXPECT_FALSE(window().zovizadudButton->isEnabled());
    press(Qt::Key_Return);
    EXPECT_EQ(app->translation().translationRequestID(), 0) << "no request was started";
    EXPECT_FALSE(app->busy());
    EXPECT_FALSE(window().spinner->isSpinning());
    test::spinFor(100);
    EXPECT_EQ(transport.calls(), 0);
    EXPECT_EQ(app->statusText(), QString::fromUtf8("输入中文，表达简单一点。"));
}

TEST_F(TranslationWindowTest, ReturnTranslatesAndShowsTheCapitalisedResult) {
    transport.answer = [](const QJsonObject&) {
        return QJsonObject{{"translation", "hello world"}};
    };
    app->setCapitalization(CapitalizationStyle::upperFirst);
    type("你好世界");
    smoke::setEnabled(true);
    ::testing::internal::CaptureStdout();
    press(Qt::Key_Return);
    ASSERT_TRUE(waitForStatus("翻译完成"));
    const std::string output = ::testing::internal::GetCapturedStdout();
    smoke::setEnabled(false);
    EXPECT_EQ(window().output->toPlainText(), "Hello world");
    EXPECT_EQ(app->rawOutput(), "hello world");
    EXPECT_EQ(output, "TRANSLATION_OK: hello world\n")
        << "the service's own text, before capitalisation";
    EXPECT_EQ(window().zovizadudButton->text(), QString::fromUtf8("翻译"));
    EXPECT_FALSE(window().spinner->isSpinning());
    EXPECT_FALSE(app->busy());
    EXPECT_EQ(input().toPlainText(), QString::fromUtf8("你好世界"))
        << "Return inserted no line break";

    window().copyButton->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Hello world");
    EXPECT_EQ(app->statusText(), QString::fromUtf8("已复制"));
}

TEST_F(TranslationWindowTest, ReturnCombinationsOtherThanTheShortcutsDoNothing) {
    type("abc");
    input().moveCursor(QTextCursor::End);
    input().setFocus();
    press(Qt::Key_Return, Qt::ControlModifier);  // the newline shortcut (⌘Enter)
    EXPECT_EQ(input().toPlainText(), "abc\n");
    press(Qt::Key_Return, Qt::ShiftModifier);
    press(Qt::Key_Enter, Qt::AltModifier);
    EXPECT_EQ(input().toPlainText(), "abc\n");
    EXPECT_EQ(app->translation().translationRequestID(), 0) << "no request was started";
    test::spinFor(100);
    EXPECT_EQ(transport.calls(), 0);
    press(Qt::Key_Enter, Qt::KeypadModifier);  // keypad Enter counts as Return
    EXPECT_TRUE(transport.waitForCalls(1));
}

TEST_F(TranslationWindowTest, ReturnDuringACompositionDoesNotTranslate) {
    type("ni");
    input().setFocus();
    QInputMethodEvent composing(QStringLiteral("你"), {});
    QApplication::sendEvent(&input(), &composing);
    ASSERT_TRUE(input().isComposing());
    press(Qt::Key_Return);
    EXPECT_EQ(app->translation().translationRequestID(), 0) << "no request was started";
    test::spinFor(100);
    EXPECT_EQ(transport.calls(), 0);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(&input(), &commit);
    EXPECT_FALSE(input().isComposing());
    press(Qt::Key_Return);
    EXPECT_TRUE(transport.waitForCalls(1));
}

TEST_F(TranslationWindowTest, EditDuringTranslationDiscardsTheResult) {
    type("你好");
    transport.holdNextCall();
    press(Qt::Key_Return);
    ASSERT_TRUE(transport.waitForCalls(1));
    EXPECT_TRUE(app->busy());
    EXPECT_EQ(window().zovizadudButton->text(), QString::fromUtf8("翻译中…"));
    type("你好!");
    type("你好");  // typed back to the same text: still an edit
    transport.release();
    ASSERT_TRUE(waitForStatus("内容已更改，请重新翻译。"));
    EXPECT_FALSE(app->statusIsError());
    EXPECT_TRUE(window().output->toPlainText().isEmpty());
    EXPECT_FALSE(app->busy());
}

TEST_F(TranslationWindowTest, TwoQuickTranslationsEndWithTheSecond) {
    transport.answerForCall = [](int call, const QJsonObject&) {
        return QJsonObject{{"translation", call == 1 ? "first" : "second"}};
    };
    type("一");
    transport.holdNextCall();
    press(Qt::Key_Return);
    ASSERT_TRUE(transport.waitForCalls(1));
    window().zovizadudButton->click();  // the button stays enabled while busy
    ASSERT_TRUE(waitForStatus("翻译完成"));
    EXPECT_EQ(window().output->toPlainText(), "second");
    // The superseded answer arrives last and must not replace the result.
    transport.release();
    ASSERT_TRUE(test::waitUntil([&] { return transport.returned() == 2; }));
    test::spinFor(100);
    EXPECT_EQ(window().output->toPlainText(), "second");
    EXPECT_EQ(app->rawOutput(), "second");
}

TEST_F(TranslationWindowTest, ServiceErrorsAreShownInRed) {
    transport.answer = [](const QJsonObject&) -> QJsonObject { throw GatewayError("服务维护中"); };
    type("你好");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitForStatus("服务维护中"));
    EXPECT_TRUE(app->statusIsError());
    EXPECT_EQ(window().status->toolTip(), QString::fromUtf8("服务维护中"));
}

// How Qt's tooltip decides: text that looks like markup is rendered as HTML.
QString renderedToolTip(const QString& toolTip) {
    QTextDocument document;
    if (Qt::mightBeRichText(toolTip)) {
        document.setHtml(toolTip);
    } else {
        document.setPlainText(toolTip);
    }
    return document.toPlainText();
}

TEST_F(TranslationWindowTest, OutsideTextIsShownAsPlainText) {
    const QString markup =
        QStringLiteral("<h1>服务维护中</h1><a href=\"https://x.example/\">点此</a> & 稍后");
    ASSERT_TRUE(Qt::mightBeRichText(markup)) << "the case must be one Qt would render as HTML";
    transport.answer = [&](const QJsonObject&) -> QJsonObject { throw GatewayError(markup); };
    type("你好");
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return app->statusText() == markup; }));
    EXPECT_EQ(window().status->textFormat(), Qt::PlainText);
    EXPECT_EQ(renderedToolTip(window().status->toolTip()), markup);

    const struct {
        const char* name;
        std::function<void()> show;
        std::function<QString()> toolTip;
        QString expected;
    } cases[] = {
        {"update button",
         [&] { app->setUpdateState(UpdateState::ready, QStringLiteral("<b>9.9</b>")); },
         [&] { return window().updateDownloadButton->toolTip(); },
         QStringLiteral("v<b>9.9</b> 已下载，点击更新并重启")},
        {"account button", [&] { app->setAccountButtonToolTip(QStringLiteral("<i>138</i>")); },
         [&] { return window().accountButton->toolTip(); }, QStringLiteral("<i>138</i>")},
    };
    for (const auto& c : cases) {
        c.show();
        EXPECT_EQ(renderedToolTip(c.toolTip()), c.expected) << c.name;
    }
}

TEST_F(TranslationWindowTest, PinningIsStoredAndKeepsTheWindowOnTop) {
    EXPECT_TRUE(app->pinned()) << "pinned by default";
    EXPECT_TRUE(window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window().pinButton->toolTip(), QString::fromUtf8("取消置顶"));
    window().pinButton->click();
    EXPECT_FALSE(app->pinned());
    EXPECT_EQ(defaults.boolean("pinned"), false);
    EXPECT_FALSE(window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().pinButton->toolTip(), QString::fromUtf8("置顶"));

    app.reset();
    start();
    EXPECT_FALSE(app->pinned()) << "read back at start";
    defaults.setString("pinned", "maybe");
    app.reset();
    start();
    EXPECT_TRUE(app->pinned()) << "an unusable stored value reads as the default";
    EXPECT_EQ(defaults.string("pinned"), QString("maybe")) << "and is not rewritten";
}

TEST(TranslationWindowWithoutService, TranslatingReportsTheMissingClient) {
    QTemporaryDir temp;
    UserDefaults defaults(temp.path() + "/defaults.ini");
    test::TestBundle broken(QStringLiteral("http://insecure.example/"));
    AppEnvironment environment;
    environment.bundlePath = broken.path();
    environment.supportFolder = temp.path();
    test::FakePlatform platform(temp.path() + "/trash");
    AppDelegate app({}, defaults, platform.services, environment);
    app.buildMenu();
    app.buildWindow();
    app.startServiceClient();
    EXPECT_EQ(app.statusText(), QString::fromUtf8("服务连接失败，请检查网络后重试。"));
    EXPECT_EQ(app.gateway(), nullptr);
    app.window()->input->setPlainText("你好");
    app.performTranslation();
    EXPECT_EQ(app.statusText(), QString::fromUtf8("服务连接失败，请重新打开墨舟。"));
    EXPECT_TRUE(app.statusIsError());
}

TEST_F(TranslationWindowTest, TextsHaveTheirSizesInLogicalPixels) {
    const struct {
        const char* name;
        QWidget* widget;
        int pixels;
    } cases[] = {
        {"status", window().status, 11},
        {"source heading", window().sourceHeading, 11},
        {"target heading", window().targetHeading, 11},
        {"counter", window().count, 10},
        {"source", window().input, 14},
        {"translation", window().output, 15},
        {"translate button", window().zovizadudButton, 12},
        {"collapse button", window().collapseButton, 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.widget->font().pixelSize(), c.pixels) << c.name;
    }
    EXPECT_EQ(window().zovizadudButton->font().weight(), QFont::Medium);
}

TEST_F(TranslationWindowTest, LongStatusesFitAtTheDefaultSize) {
    ASSERT_EQ(window().centralWidget()->size(), TranslationWindow::minimumContentSize());
    for (const QString& status : {translation_texts::kTooLong, gatewayMessages::kTransport}) {
        app->setStatus(status, true);
        EXPECT_EQ(window().status->text().toStdString(), status.toStdString())
            << "shown whole, not cut off";
    }
}

TEST_F(TranslationWindowTest, TheSourceCardShowsThreeLinesAtTheDefaultSize) {
    type(QString::fromUtf8("第一行\n第二行\n第三行"));
    EXPECT_EQ(input().verticalScrollBar()->maximum(), 0) << "nothing to scroll to";
}

// How far below its baseline the text's lowest mark lies when drawn in the font: a row above it
// for Latin capitals, a row or two below it for Chinese.
int inkBelowBaseline(const QFont& font, const QColor& color, const QString& text) {
    constexpr int kBaseline = 40;
    QImage image(300, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QPoint(4, kBaseline), text);
    }
    return test::inkBounds(image).bottom() - kBaseline;
}

TEST_F(TranslationWindowTest, HeadingsShareABaseline) {
    for (const char* source : {"你好", "hello"}) {
        SCOPED_TRACE(source);
        type(QString::fromUtf8(source));
        const QImage image = test::snapshot(window());
        const auto baseline = [&](QLabel* heading) {
            const QRect area(heading->mapTo(&window(), QPoint()), heading->size());
            const int bottom = test::inkBounds(image, area).bottom();
            return bottom -
                   inkBelowBaseline(heading->font(), colors::secondaryLabel(), heading->text());
        };
        EXPECT_EQ(baseline(window().sourceHeading), baseline(window().targetHeading));
    }
}

TEST_F(TranslationWindowTest, EveryButtonHasAnAccessibleName) {
    for (QAbstractButton* button : window().centralWidget()->findChildren<QAbstractButton*>()) {
        if (button == window().zovizadudButton) continue;  // its title is its name
        EXPECT_FALSE(button->accessibleName().isEmpty())
            << button->metaObject()->className() << " " << button->text().toStdString();
    }
    EXPECT_EQ(window().collapseButton->accessibleName(), QString::fromUtf8("收起"));
}

// Stands in for the desktop's browser.
class Browser : public QObject {
    Q_OBJECT
  public:
    explicit Browser() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~Browser() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened.append(url); }
};

QAction* menuAction(QMenuBar& menuBar, const QString& title) {
    for (QAction* menu : menuBar.actions()) {
        if (!menu->menu()) continue;
        for (QAction* action : menu->menu()->actions()) {
            if (action->text() == title) return action;
        }
    }
    return nullptr;
}

TEST_F(TranslationWindowTest, TheWebsiteItemOpensTheConfiguredSite) {
    Browser browser;
    QAction* website = menuAction(*window().menuBar(), QString::fromUtf8("官网"));
    ASSERT_NE(website, nullptr);
    EXPECT_FALSE(website->isEnabled()) << "a bundle without a website has nothing to open";
    app->openWebsite();

    test::addInfoString(bundle->path(), kWebsiteInfoKey, "https://pilo.example/zovizadud");
    app.reset();
    start();
    website = menuAction(*window().menuBar(), QString::fromUtf8("官网"));
    ASSERT_NE(website, nullptr);
    EXPECT_TRUE(website->isEnabled());
    website->trigger();
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl("https://pilo.example/zovizadud")});
}

TEST_F(TranslationWindowTest, AWebsiteThatIsNotHttpsIsNeverOpened) {
    Browser browser;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    test::addInfoString(bundle->path(), kWebsiteInfoKey, "http://pilo.example/");
    app.reset();
    start();
    QAction* website = menuAction(*window().menuBar(), QString::fromUtf8("官网"));
    ASSERT_NE(website, nullptr);
    EXPECT_FALSE(website->isEnabled());
    app->openWebsite();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_TRUE(browser.opened.isEmpty());
}

}  // namespace
}  // namespace pilo

#include "translation_window_test.moc"
