/*
 * Puts ShortcutsController between a fake hot-key service, a RecordingHost that counts its
 * callbacks, and a panel widget holding three recorder fields. Each test first calls launch, which
 * builds the controller from the stored defaults and registers the screenshot hot key. Tests that
 * need the fields then call openPanel. The checks cover what the fake service holds registered,
 * what UserDefaults saved, each field's text, the host's status, and the message boxes visible
 * under the panel. A parameterised suite replays every way a recording can end and expects the
 * in-force label and the hot-key grab back each time.
 */
#include "preferences/shortcuts_controller.h"
#include "common/event_loop.h"
#include "fakes/fake_hot_key_service.h"
#include "preferences/editor_shortcut.h"
#include "preferences/screenshot_hot_key.h"
#include "preferences/shortcut_printing.h"
#include "preferences/shortcut_recorder_field.h"
#include "preferences/user_defaults.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace pilo {
namespace {

using Combination = test::FakeHotKeyService::Combination;

// What the controller tells the application around it.
struct RecordingHost : ShortcutsHost {
    // Keeps only the latest status, so a test sees the last message and whether it was flagged as
    // an error.
    void setStatus(const QString& text, bool error) override {
        status = text;
        statusIsError = error;
    }
    void shortcutsDidChange() override { ++changes; }
    void beginScreenshotTranslation() override { ++screenshots; }

    QString status;
    bool statusIsError = false;
    int changes = 0;
    int screenshots = 0;
};

// The controller with a fake hot-key service, and a stand-in settings panel with the three
// recorder fields.
class ControllerShortcutsTest : public ::testing::Test {
  protected:
    // The defaults file path is taken from folder_ during member initialisation, so an unusable
    // temporary folder is caught here before any test body runs.
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    void launch() {
        // Copied before the controller exists, so combinations pushed into taken_ must be added
        // before launch to affect the registration done at launch.
        service_.taken = taken_;
        delegate_ = std::make_unique<ShortcutsController>(defaults_, service_, host_);
        delegate_->registerScreenshotHotKey();
    }

    void openPanel() {
        // The layout is parented to panel_; the fields are already panel_'s children, so adding
        // them only arranges them.
        auto* layout = new QVBoxLayout(&panel_);
        for (auto* field : {zovizadudField_, newlineField_, screenshotField_})
            layout->addWidget(field);
        // The fields show the current shortcuts' labels only after this call; the first recording
        // test reads them right after it.
        delegate_->setShortcutRecorderFields(zovizadudField_, newlineField_, screenshotField_);
        panel_.show();
    }

    // Starts recording directly rather than by a click, then sends a single key click, which is
    // enough for a field to finish or refuse a recording.
    static void record(ShortcutRecorderField* field, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        field->startRecording();
        QTest::keyClick(field, key, modifiers);
    }

    // Counts only visible QMessageBox children of panel_, so an alert that appears elsewhere, or
    // one already closed, is not counted.
    std::vector<QMessageBox*> alerts() const {
        std::vector<QMessageBox*> visible;
        for (auto* box : panel_.findChildren<QMessageBox*>()) {
            if (box->isVisible()) visible.push_back(box);
        }
        return visible;
    }

    QTemporaryDir folder_;
    // Declared after folder_ so the temporary folder is built first and its path is valid here.
    UserDefaults defaults_{folder_.filePath(QStringLiteral("defaults.ini"))};
    std::vector<Combination> taken_;
    test::FakeHotKeyService service_;
    RecordingHost host_;
    QWidget panel_;
    // Owned by panel_ through the parent argument and deleted with it; declared after panel_,
    // which must exist first.
    ShortcutRecorderField* zovizadudField_ = new ShortcutRecorderField(QString(), &panel_);
    ShortcutRecorderField* newlineField_ = new ShortcutRecorderField(QString(), &panel_);
    ShortcutRecorderField* screenshotField_ = new ShortcutRecorderField(QString(), &panel_);
    // Declared last, so it is destroyed first, while the defaults, service, host and fields it was
    // given still exist.
    std::unique_ptr<ShortcutsController> delegate_;
};

TEST_F(ControllerShortcutsTest, LaunchRegistersTheStoredScreenshotShortcut) {
    defaults_.setString(defaultsKeys::kZovizadudShortcut, QStringLiteral("17:262144"));
    launch();
    EXPECT_EQ(delegate_->screenshotShortcut().label(), QStringLiteral("Ctrl+Shift+T"));
    EXPECT_EQ(service_.registered(), (std::vector<Combination>{{17, 512 | 256}}));
    EXPECT_FALSE(host_.statusIsError);
}

TEST_F(ControllerShortcutsTest, LaunchReportsAScreenshotShortcutHeldElsewhere) {
    // Marks the combination registered by default as held elsewhere, so the registration at launch
    // fails and nothing is registered.
    taken_.push_back({17, 4096});
    launch();
    EXPECT_EQ(host_.status, QStringLiteral("截图翻译快捷键不可用，请在设置中更换。"));
    EXPECT_TRUE(host_.statusIsError);
    EXPECT_TRUE(service_.registered().empty());
}

TEST_F(ControllerShortcutsTest, RecordingIsNoticedOnlyWhileAFieldHasTheFocus) {
    launch();
    openPanel();
    EXPECT_EQ(zovizadudField_->text(), QStringLiteral("Enter"));
    EXPECT_EQ(newlineField_->text(), QStringLiteral("Ctrl+Enter"));
    EXPECT_EQ(screenshotField_->text(), QStringLiteral("Super+T"));
    panel_.setFocus();
    EXPECT_FALSE(delegate_->isRecordingShortcut());
    screenshotField_->startRecording();
    EXPECT_TRUE(delegate_->isRecordingShortcut());
    // Escape ends recording without recording anything.
    QTest::keyClick(screenshotField_, Qt::Key_Escape);
    EXPECT_FALSE(delegate_->isRecordingShortcut());
}

TEST_F(ControllerShortcutsTest, ARecordedScreenshotShortcutMovesTheHotKeyAndIsSaved) {
    launch();
    openPanel();
    record(screenshotField_, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(screenshotField_->text(), QStringLiteral("Ctrl+Shift+T"));
    EXPECT_EQ(service_.registered(), (std::vector<Combination>{{17, 512 | 256}}));
    // The recorded shortcut is written as text under the screenshot key as soon as it is accepted.
    EXPECT_EQ(defaults_.string(defaultsKeys::kScreenshotShortcut), QStringLiteral("17:1179648"));
    EXPECT_EQ(host_.status, QStringLiteral("截图翻译快捷键：Ctrl+Shift+T"));
    EXPECT_FALSE(host_.statusIsError);
    EXPECT_TRUE(alerts().empty());
}

TEST_F(ControllerShortcutsTest, ARefusedGlobalShortcutKeepsTheOldOneAndAlertsOnce) {
    // The combination the new shortcut would register is held elsewhere, so moving the grab fails
    // and the old registration must remain.
    taken_.push_back({17, 512 | 256});
    launch();
    openPanel();
    // Taken after launch, so the check further down proves that a refused recording leaves the
    // status alone and reports only through the alert.
    const QString statusBefore = host_.status;
    record(screenshotField_, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(screenshotField_->text(), QStringLiteral("Super+T"));
    EXPECT_EQ(service_.registered(), (std::vector<Combination>{{17, 4096}}));
    EXPECT_FALSE(defaults_.contains(defaultsKeys::kScreenshotShortcut));
    EXPECT_EQ(host_.status, statusBefore);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0]->text(), QStringLiteral("无法保存快捷键"));
    EXPECT_EQ(alerts()[0]->informativeText(), QStringLiteral("该全局快捷键已被占用，请换一个。"));

    // A second refusal while the first alert is up adds none.
    record(zovizadudField_, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(zovizadudField_->text(), QStringLiteral("Enter"));
    EXPECT_EQ(alerts().size(), 1u);
}

// The alert is wide enough for its title beside the window manager's buttons, and its texts are
// never cut.
TEST_F(ControllerShortcutsTest, TheRefusalAlertIsSizedToItsTexts) {
    taken_.push_back({17, 512 | 256});
    launch();
    openPanel();
    record(screenshotField_, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(alerts().size(), 1u);
    QMessageBox* alert = alerts()[0];
    // The alert is shown and sized asynchronously, so its width is polled until it is positive
    // before it is measured.
    ASSERT_TRUE(test::waitUntil([&] { return alert->isVisible() && alert->width() > 0; }));
    // Room for the title at the title bar's bold 13 pixels, and a few buttons beside it.
    QFont titleFont = alert->font();
    titleFont.setBold(true);
    const int title = QFontMetrics(titleFont).horizontalAdvance(alert->windowTitle());
    // 160 pixels is the room the test leaves beside the bold title for the title-bar buttons.
    EXPECT_GE(alert->width(), title + 160) << alert->width();
    for (QLabel* label : alert->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisible()) continue;
        // A word-wrapped label may use up to four lines, so its text may be up to four times the
        // label's width; an unwrapped one must fit in one.
        EXPECT_LE(label->fontMetrics().boundingRect(label->text()).width(),
                  label->wordWrap() ? label->width() * 4 : label->width())
            << label->text().toStdString();
    }
}

TEST_F(ControllerShortcutsTest, ATranslateShortcutTakingTheNewlineOneMovesItAside) {
    launch();
    openPanel();
    // Ctrl+Return in the translate field equals the newline shortcut, so the controller hands
    // newline Enter instead of refusing; newline's new value is saved as "enter".
    record(zovizadudField_, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(delegate_->zovizadudShortcut(), EditorShortcut::commandEnter);
    EXPECT_EQ(delegate_->newlineShortcut(), EditorShortcut::enter);
    EXPECT_EQ(zovizadudField_->text(), QStringLiteral("Ctrl+Enter"));
    EXPECT_EQ(newlineField_->text(), QStringLiteral("Enter"));
    EXPECT_EQ(host_.status, QStringLiteral("翻译快捷键：Ctrl+Enter"));
    EXPECT_EQ(defaults_.string(defaultsKeys::kNewlineShortcut), QStringLiteral("enter"));
}

TEST_F(ControllerShortcutsTest, RefusalsWithoutAPanelChangeNothingAndShowNoAlert) {
    launch();
    // Without a panel, the screenshot's default value and an unparsable text are both refused for
    // translate: it stays Enter, nothing is saved and no alert can appear.
    delegate_->setZovizadudShortcutValue(EditorShortcut::defaultScreenshot);
    delegate_->setZovizadudShortcut(QStringLiteral("not a shortcut"));
    EXPECT_EQ(delegate_->zovizadudShortcut(), EditorShortcut::enter);
    EXPECT_FALSE(defaults_.contains(defaultsKeys::kZovizadudShortcut));
    // The newline shortcut also accepts a value by name.
    delegate_->setNewlineShortcut(QStringLiteral("shiftEnter"));
    EXPECT_EQ(delegate_->newlineShortcut(), EditorShortcut::shiftEnter);
}

TEST_F(ControllerShortcutsTest, TheHotKeyStartsAScreenshotUnlessAShortcutIsBeingRecorded) {
    launch();
    openPanel();
    panel_.setFocus();
    // press reports whether a registered grab caught the combination; with the panel focused and
    // no recording, it starts one screenshot.
    ASSERT_TRUE(service_.press(17, 4096));
    EXPECT_EQ(host_.screenshots, 1);
    screenshotField_->startRecording();
    // While a field records, the grab is released, so the same press reaches nothing and the
    // screenshot count stays at one.
    EXPECT_FALSE(service_.press(17, 4096)) << "the grab is given up while recording";
    EXPECT_EQ(host_.screenshots, 1);
}

// On X11 a grabbed combination goes to the grab only: while a field records, the screenshot
// hot key gives up its grab, so that the shortcut in force can be recorded too; it is taken
// again when recording ends.
TEST_F(ControllerShortcutsTest, RecordingGivesUpTheGrabSoTheShortcutInForceCanBeRecorded) {
    launch();
    openPanel();
    const std::vector<Combination> inForce{{17, 4096}};
    ASSERT_EQ(service_.registered(), inForce);
    // Each of the three fields releases the grab while it records, not only the screenshot field,
    // and Escape restores it.
    for (ShortcutRecorderField* field : {zovizadudField_, newlineField_, screenshotField_}) {
        field->startRecording();
        EXPECT_TRUE(service_.registered().empty());
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_EQ(service_.registered(), inForce);
    }
    // Meta+T is the shortcut already in force; because its grab is released during recording, it
    // can be recorded again without a conflict or an alert.
    record(screenshotField_, Qt::Key_T, Qt::MetaModifier);
    EXPECT_EQ(screenshotField_->text(), QStringLiteral("Super+T"));
    EXPECT_EQ(service_.registered(), inForce);
    EXPECT_TRUE(alerts().empty());
    EXPECT_FALSE(host_.statusIsError);
}

// Every way out of recording shows the label of the shortcut in force again, never the hint
// "请按快捷键…" nor an empty title.
struct WayOutCase {
    // Printed by PrintTo as the case's name in test output.
    const char* name;
    std::function<void(ShortcutRecorderField* field, QLineEdit* other)> act;
    // The screenshot shortcut afterwards, whose label the field shows.
    EditorShortcut inForce;
};

void PrintTo(const WayOutCase& c, std::ostream* out) {
    *out << c.name;
}

class WaysOutOfRecording : public ControllerShortcutsTest,
                           public ::testing::WithParamInterface<WayOutCase> {};

TEST_P(WaysOutOfRecording, ShowTheLabelOfTheShortcutInForce) {
    launch();
    // Added after openPanel, because the panel has no layout until openPanel creates one.
    auto* other = new QLineEdit(&panel_);
    openPanel();
    panel_.layout()->addWidget(other);
    panel_.activateWindow();
    // Clicks, focus moves and Shift+Tab depend on the panel being the active window, so the test
    // waits for that first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel_));
    ASSERT_EQ(screenshotField_->text(), EditorShortcut::defaultScreenshot.label());

    GetParam().act(screenshotField_, other);

    EXPECT_EQ(delegate_->screenshotShortcut(), GetParam().inForce);
    EXPECT_EQ(screenshotField_->text(), GetParam().inForce.label());
    EXPECT_FALSE(delegate_->isRecordingShortcut());
    // Exactly one registration shows the screenshot grab was taken again once recording ended.
    EXPECT_EQ(service_.registered().size(), 1u) << "the grab is back";
}

void click(ShortcutRecorderField* field) {
    QTest::mouseClick(field, Qt::LeftButton);
}

// Starts recording with a click, then presses the key.
WayOutCase clickThenKey(const char* name, int key, Qt::KeyboardModifiers modifiers = {},
                        EditorShortcut inForce = EditorShortcut::defaultScreenshot) {
    return {name,
            [key, modifiers](ShortcutRecorderField* field, QLineEdit*) {
                click(field);
                ASSERT_EQ(field->text(), QStringLiteral("请按快捷键…"));
                // Qt::Key_Escape starts Qt's range of special keys, so values between ASCII and it
                // are character codes; for example 0x0416 is sent with that character as the
                // event's text.
                if (key > 0x7f && key < Qt::Key_Escape) {
                    // A letter outside ASCII, which keyClick cannot spell.
                    QTest::sendKeyEvent(QTest::Click, field, Qt::Key(key),
                                        QString(QChar(char16_t(key))), modifiers);
                } else {
                    QTest::keyClick(field, Qt::Key(key), modifiers);
                }
            },
            inForce};
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, WaysOutOfRecording,
    ::testing::Values(clickThenKey("Escape", Qt::Key_Escape),
                      WayOutCase{"two clicks, then Escape",
                                 [](ShortcutRecorderField* field, QLineEdit*) {
                                     click(field);
                                     click(field);
                                     QTest::keyClick(field, Qt::Key_Escape);
                                 },
                                 EditorShortcut::defaultScreenshot},
                      WayOutCase{"focused with Shift+Tab, then Escape",
                                 [](ShortcutRecorderField* field, QLineEdit* other) {
                                     // Focus starts on the line edit added last, so Shift+Tab
                                     // steps back to the screenshot field just before it in the
                                     // focus chain.
                                     other->setFocus();
                                     QTest::keyClick(other, Qt::Key_Backtab, Qt::ShiftModifier);
                                     ASSERT_EQ(QApplication::focusWidget(), field);
                                     QTest::keyClick(field, Qt::Key_Escape);
                                 },
                                 EditorShortcut::defaultScreenshot},
                      // Keys that cannot be shortcuts: recording ignores them without a word.
                      clickThenKey("Print", Qt::Key_Print),
                      clickThenKey("NumLock", Qt::Key_NumLock),
                      clickThenKey("F13", Qt::Key_F13, Qt::ControlModifier),
                      clickThenKey("a media key", Qt::Key_VolumeUp),
                      clickThenKey("a non-Latin letter", 0x0416 /* Ж */, Qt::ControlModifier),
                      // A refused combination (an alert explains it) and an accepted one.
                      clickThenKey("a bare letter", Qt::Key_T),
                      clickThenKey("an accepted combination", Qt::Key_T,
                                   Qt::ControlModifier | Qt::ShiftModifier,
                                   EditorShortcut(17, kModifierCommand | kModifierShift)),
                      WayOutCase{"another control clicked",
                                 [](ShortcutRecorderField* field, QLineEdit* other) {
                                     click(field);
                                     // Moving focus to another control ends recording by focus
                                     // loss alone, with no key pressed.
                                     QTest::mouseClick(other, Qt::LeftButton);
                                     ASSERT_EQ(QApplication::focusWidget(), other);
                                 },
                                 EditorShortcut::defaultScreenshot},
                      WayOutCase{"the panel closed",
                                 [](ShortcutRecorderField* field, QLineEdit*) {
                                     click(field);
                                     // Hiding the window ends recording as well.
                                     field->window()->hide();
                                 },
                                 EditorShortcut::defaultScreenshot}));

TEST_F(ControllerShortcutsTest, AShortcutChangedWhileRecordingIsShownWhenRecordingEnds) {
    launch();
    openPanel();
    zovizadudField_->startRecording();
    // The translate shortcut changes while its field still shows the recording hint; the new label
    // appears only once recording ends with Escape.
    delegate_->setNewlineShortcutValue(EditorShortcut::enter);  // moves translate to Ctrl+Enter
    EXPECT_EQ(zovizadudField_->text(), QStringLiteral("请按快捷键…"));
    QTest::keyClick(zovizadudField_, Qt::Key_Escape);
    EXPECT_EQ(zovizadudField_->text(), EditorShortcut::commandEnter.label());
}

}  // namespace
}  // namespace pilo
