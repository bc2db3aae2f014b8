// The shortcuts, the global screenshot hot key and the recorder fields of the settings panel.
#include "preferences/shortcuts_controller.h"

#include "platform/dispatch.h"
#include "platform/hot_key_service.h"
#include "platform/widgets/alert_width.h"
#include "preferences/preferences_texts.h"
#include "preferences/screenshot_hot_key.h"
#include "preferences/shortcut_recorder_field.h"
#include "preferences/shortcut_validation.h"

#include <QDialog>
#include <QMessageBox>

#include <algorithm>

namespace pilo {

namespace {

// A window-modal alert already attached to the panel.
bool hasSheet(QWidget* panel) {
    // Only visible, window-modal direct children count, so a second error alert is not stacked
    // over one already open.
    const auto dialogs = panel->findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
    return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog* dialog) {
        return dialog->isVisible() && dialog->windowModality() == Qt::WindowModal;
    });
}

}  // namespace

ShortcutsController::ShortcutsController(UserDefaults& defaults, HotKeyService& hotKeys,
                                         ShortcutsHost& host, QObject* parent)
    : QObject(parent), settings_(defaults), hotKeys_(hotKeys), host_(host) {}

// The hot key goes first, while the service it is registered with still exists.
ShortcutsController::~ShortcutsController() = default;

// The window of the first field still alive; QPointer clears a destroyed field, so this is null
// once all three are gone.
QWidget* ShortcutsController::settingsPanel() const {
    for (ShortcutRecorderField* field :
         {zovizadudShortcutField_.data(), newlineShortcutField_.data(),
          screenshotShortcutField_.data()}) {
        if (field) return field->window();
    }
    return nullptr;
}

bool ShortcutsController::registerScreenshotHotKey() {
    screenshotHotKey_ =
        std::make_unique<ScreenshotHotKey>(hotKeys_, ScreenshotHotKey::kScreenshotIdentifier);
    // Pressing the shortcut while a recorder field has the focus must not start a translation.
    screenshotHotKey_->setHandler(dispatch::bound(this, [this] {
        if (!isRecordingShortcut()) host_.beginScreenshotTranslation();
    }));
    screenshotHotKey_->setRefusalHandler(dispatch::bound(
        this, [this] { host_.setStatus(preferences_texts::hotKeyUnavailable(), true); }));
    // On failure the object is kept, which is what makes screenshotHotKeyUnavailable answer true.
    if (!screenshotHotKey_->registerShortcut(settings_.screenshot())) {
        host_.setStatus(preferences_texts::hotKeyUnavailable(), true);
        return false;
    }
    return true;
}

bool ShortcutsController::screenshotHotKeyUnavailable() const {
    // False when registerScreenshotHotKey was never called.
    return screenshotHotKey_ && !screenshotHotKey_->current();
}

std::optional<EditorShortcut> ShortcutsController::shortcut(const KeyPress& press) {
    const RecordedShortcut recorded = recordedShortcut(press);
    // An ignored press such as a lone modifier carries an empty error and passes silently.
    if (!recorded.error.isEmpty()) reportShortcutError(recorded.error);
    return recorded.shortcut;
}

void ShortcutsController::showEditorShortcutChange(bool refused, const QString& message) {
    if (refused) {
        // reportShortcutError resyncs the fields, so the field shows the label still in force.
        reportShortcutError(message);
        return;
    }
    // Setting one editor shortcut may move the other aside: both tooltips and fields follow.
    host_.shortcutsDidChange();
    // Both fields are resynced because the setter may have moved the other editor shortcut.
    syncShortcutRecorderFields();
    host_.setStatus(message, false);
}

void ShortcutsController::setZovizadudShortcutValue(const EditorShortcut& value) {
    const ShortcutSettings::Outcome outcome = settings_.setZovizadud(value);
    showEditorShortcutChange(outcome.kind == ShortcutSettings::Outcome::Kind::refused,
                             outcome.message);
}

void ShortcutsController::setNewlineShortcutValue(const EditorShortcut& value) {
    const ShortcutSettings::Outcome outcome = settings_.setNewline(value);
    showEditorShortcutChange(outcome.kind == ShortcutSettings::Outcome::Kind::refused,
                             outcome.message);
}

void ShortcutsController::recordScreenshotShortcut(const KeyPress& press) {
    const std::optional<EditorShortcut> value = shortcut(press);
    // A refused or ignored press has already been reported by shortcut().
    if (!value) return;
    const ShortcutSettings::Outcome outcome =
        settings_.setScreenshot(*value, screenshotHotKey_.get());
    if (outcome.kind == ShortcutSettings::Outcome::Kind::refused) {
        reportShortcutError(outcome.message);
        return;
    }
    // An unchanged outcome skips the host notification and the status, but the label below is
    // still set.
    if (outcome.kind == ShortcutSettings::Outcome::Kind::changed) host_.shortcutsDidChange();
    if (screenshotShortcutField_) {
        screenshotShortcutField_->setLabel(settings_.screenshot().label());
    }
    if (outcome.kind == ShortcutSettings::Outcome::Kind::changed)
        host_.setStatus(outcome.message, false);
}

void ShortcutsController::setZovizadudShortcut(const QString& rawValue) {
    // An unparsable stored text is dropped without a message.
    if (const auto value = EditorShortcut::fromRawValue(rawValue))
        setZovizadudShortcutValue(*value);
}

void ShortcutsController::setNewlineShortcut(const QString& rawValue) {
    if (const auto value = EditorShortcut::fromRawValue(rawValue)) setNewlineShortcutValue(*value);
}

void ShortcutsController::reportShortcutError(const QString& message) {
    // Synced first, so the fields show the labels in force even when no alert follows (no panel,
    // or an alert already up).
    syncShortcutRecorderFields();
    QWidget* panel = settingsPanel();
    if (!panel || hasSheet(panel)) return;
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("无法保存快捷键"),
                                  QStringLiteral("无法保存快捷键"), QMessageBox::Ok, panel);
    alert->setInformativeText(message);
    widenForTitle(*alert);
    alert->setWindowModality(Qt::WindowModal);
    // open() shows the window-modal alert without blocking; it deletes itself when closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

bool ShortcutsController::restoreDefaultShortcuts() {
    const bool registered = settings_.restoreDefaults(screenshotHotKey_.get());
    // The host is notified even when the hot key refused the default.
    host_.shortcutsDidChange();
    if (screenshotShortcutField_) {
        screenshotShortcutField_->setLabel(settings_.screenshot().label());
    }
    return registered;
}

void ShortcutsController::setShortcutRecorderFields(ShortcutRecorderField* zovizadud,
                                                    ShortcutRecorderField* newline,
                                                    ShortcutRecorderField* screenshot) {
    // Replaces any fields set before; null leaves that role without a field.
    zovizadudShortcutField_ = zovizadud;
    newlineShortcutField_ = newline;
    screenshotShortcutField_ = screenshot;
    // Weak both ways: the panel and the controller may each go first.
    if (zovizadud) {
        zovizadud->setRecord(dispatch::bound(this, [this](const KeyPress& press) {
            if (const auto value = shortcut(press)) setZovizadudShortcutValue(*value);
        }));
    }
    if (newline) {
        newline->setRecord(dispatch::bound(this, [this](const KeyPress& press) {
            if (const auto value = shortcut(press)) setNewlineShortcutValue(*value);
        }));
    }
    if (screenshot) {
        screenshot->setRecord(dispatch::bound(
            this, [this](const KeyPress& press) { recordScreenshotShortcut(press); }));
    }
    for (ShortcutRecorderField* field : {zovizadud, newline, screenshot}) {
        if (field) {
            // UniqueConnection keeps a field passed again from being connected twice.
            connect(field, &ShortcutRecorderField::recordingChanged, this,
                    &ShortcutsController::recordingDidChange, Qt::UniqueConnection);
        }
    }
    syncShortcutRecorderFields();
}

void ShortcutsController::recordingDidChange() {
    bool recording = false;
    for (ShortcutRecorderField* field :
         {zovizadudShortcutField_.data(), newlineShortcutField_.data(),
          screenshotShortcutField_.data()}) {
        // True when any live field is recording.
        recording = recording || (field && field->isRecording());
    }
    // Our grab would swallow the press of the screenshot shortcut in force (X11 delivers a
    // grabbed key to the grab only): given up while any field records.
    if (screenshotHotKey_) screenshotHotKey_->setSuspended(recording);
}

void ShortcutsController::syncShortcutRecorderFields() {
    if (zovizadudShortcutField_) {
        zovizadudShortcutField_->setLabel(settings_.zovizadud().label());
    }
    if (newlineShortcutField_) {
        newlineShortcutField_->setLabel(settings_.newline().label());
    }
    if (screenshotShortcutField_) {
        screenshotShortcutField_->setLabel(settings_.screenshot().label());
    }
}

bool ShortcutsController::isRecordingShortcut() const {
    QWidget* panel = settingsPanel();
    // Goes by the panel's focus widget rather than each field's recording flag.
    return panel && qobject_cast<ShortcutRecorderField*>(panel->focusWidget()) != nullptr;
}

}  // namespace pilo
