/*
 * Drives a ShortcutRecorderField inside a real, active window that also holds a text field and a
 * Ctrl+Q window action. A mouse press or startRecording() puts the field into recording. Escape
 * cancels. The first non-modifier key is handed to the record callback as a KeyPress, after which
 * recording ends and focus leaves the field. The fixture counts action triggers and collects
 * recorded presses, so each test can check that recording swallows keys that would otherwise reach
 * shortcuts or the focus chain.
 */
#include "preferences/shortcut_recorder_field.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace pilo {
namespace {

// The title the field shows while it waits for a key. Tests compare it against the field's text.
const QString kRecordingTitle = QStringLiteral("请按快捷键…");

// A window holding a recorder field whose callback, like the controller's, shows the label of
// what was recorded; plus a text field and a window shortcut to compete for key presses.
class RecorderFieldTest : public ::testing::Test {
  protected:
    // The action, layout and callback are all in place before the window is shown. The callback
    // writes the field's text, so tests can see that its text replaces the recording title and
    // becomes the new previous title.
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window_);
        layout->addWidget(field_);
        layout->addWidget(text_);
        quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        window_.addAction(quit_);
        QObject::connect(quit_, &QAction::triggered, [this] { ++shortcutTriggered_; });
        field_->setRecord([this](const KeyPress& press) {
            recorded_.push_back(press);
            field_->setText(QStringLiteral("recorded %1").arg(press.keyCode));
        });
        window_.show();
        window_.activateWindow();
        // An ASSERT here stops the test when the window never becomes active, because key clicks
        // and focus checks depend on an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    // window_ is declared first, so it already exists when the initializers below pass &window_ as
    // the parent. The parent owns and deletes the three children.
    QWidget window_;
    ShortcutRecorderField* field_ = new ShortcutRecorderField(QStringLiteral("Super+T"), &window_);
    QLineEdit* text_ = new QLineEdit(&window_);
    QAction* quit_ = new QAction(&window_);
    int shortcutTriggered_ = 0;
    std::vector<KeyPress> recorded_;
};

// Recording starts on the press, not the release, and it survives the release. previousTitle keeps
// "Super+T" so that a cancel can restore it.
TEST_F(RecorderFieldTest, ShowsItsHintAndStartsRecordingOnMousePress) {
    EXPECT_EQ(field_->toolTip(), QStringLiteral("点击后按下快捷键，Esc 取消"));
    QTest::mousePress(field_, Qt::LeftButton);
    EXPECT_EQ(field_->text(), kRecordingTitle);
    EXPECT_EQ(field_->previousTitle(), QStringLiteral("Super+T"));
    EXPECT_EQ(window_.focusWidget(), field_);
    QTest::mouseRelease(field_, Qt::LeftButton);
    EXPECT_EQ(field_->text(), kRecordingTitle);
}

// A cancel restores the earlier title, never calls the callback, and clears focus from the window.
TEST_F(RecorderFieldTest, EscapeCancelsAndRestoresTheTitle) {
    field_->startRecording();
    QTest::keyClick(field_, Qt::Key_Escape);
    EXPECT_EQ(field_->text(), QStringLiteral("Super+T"));
    EXPECT_TRUE(recorded_.empty());
    EXPECT_EQ(window_.focusWidget(), nullptr);
}

struct RecordedKeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::uint16_t keyCode;
    std::uint64_t flags;
};

// Prints the Qt key and modifiers in hex with a 0x prefix, so parameter failures name the input
// combination.
void PrintTo(const RecordedKeyCase& c, std::ostream* out) {
    *out << "Qt key " << std::hex << std::showbase << int(c.key) << " + " << c.modifiers.toInt();
}

class RecordedKeys : public RecorderFieldTest,
                     public ::testing::WithParamInterface<RecordedKeyCase> {};

// After a recording, previousTitle equals the callback's text, so a later cancel restores what was
// recorded. The action count stays zero even in the Ctrl+Q case.
TEST_P(RecordedKeys, AreOfferedToRecordAndEndRecording) {
    const RecordedKeyCase& c = GetParam();
    field_->startRecording();
    QTest::keyClick(field_, c.key, c.modifiers);
    ASSERT_EQ(recorded_.size(), 1u);
    EXPECT_EQ(recorded_[0].keyCode, c.keyCode);
    EXPECT_EQ(recorded_[0].modifierFlags, c.flags);
    const QString shown = QStringLiteral("recorded %1").arg(c.keyCode);
    EXPECT_EQ(field_->text(), shown);
    EXPECT_EQ(field_->previousTitle(), shown);
    EXPECT_EQ(window_.focusWidget(), nullptr);
    EXPECT_EQ(shortcutTriggered_, 0);
}

// Qt's Meta maps to kModifierControl and Qt's Control maps to kModifierCommand. The keypad
// modifier does not appear in the flags: keypad Enter with Shift yields only kModifierShift.
INSTANTIATE_TEST_SUITE_P(
    Keys, RecordedKeys,
    ::testing::Values(RecordedKeyCase{Qt::Key_T, Qt::MetaModifier, 17, kModifierControl},
                      RecordedKeyCase{Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, 17,
                                      kModifierCommand | kModifierShift},
                      // Window shortcuts do not fire while recording.
                      RecordedKeyCase{Qt::Key_Q, Qt::ControlModifier, 12, kModifierCommand},
                      // Keys a button or the focus chain would otherwise take.
                      RecordedKeyCase{Qt::Key_Tab, Qt::NoModifier, 48, 0},
                      RecordedKeyCase{Qt::Key_Space, Qt::NoModifier, 49, 0},
                      RecordedKeyCase{Qt::Key_Return, Qt::NoModifier, 36, 0},
                      RecordedKeyCase{Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier, 76,
                                      kModifierShift}));

// This is the control case for the zero count above. Ctrl+Q triggers the action exactly once when
// the text field has focus and the recorder is idle.
TEST_F(RecorderFieldTest, WindowShortcutsWorkWhenTheFieldIsNotRecording) {
    text_->setFocus();
    QTest::keyClick(text_, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(shortcutTriggered_, 1);
    EXPECT_TRUE(recorded_.empty());
}

// Pressing Ctrl and then Shift alone records nothing and keeps the title and focus. The following
// F5 with both modifiers held records key code 96 with command and shift flags.
TEST_F(RecorderFieldTest, AModifierKeyAloneKeepsRecordingUntilItsKeyComes) {
    field_->startRecording();
    QTest::keyPress(field_, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(field_, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(recorded_.empty());
    EXPECT_EQ(field_->text(), kRecordingTitle);
    EXPECT_EQ(window_.focusWidget(), field_);
    QTest::keyClick(field_, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(recorded_.size(), 1u);
    EXPECT_EQ(recorded_[0].keyCode, 96);
    EXPECT_EQ(recorded_[0].modifierFlags, kModifierCommand | kModifierShift);
}

}  // namespace
}  // namespace pilo
