// The controller's shortcut members: the three shortcuts, the screenshot hot key, the recorder
// fields of the settings panel and the rules that change them.
#include "app/app_delegate.h"

#include "platform/hot_key_service.h"
#include "platform/x11_hot_key_service.h"
#include "preferences/editor_shortcut.h"
#include "preferences/screenshot_hot_key.h"
#include "preferences/shortcut_recorder_field.h"
#include "preferences/shortcut_settings.h"
#include "preferences/shortcut_validation.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>

namespace pilo {

// Built lazily by shortcutState() on first use, with its settings made from the controller's
// defaults.
struct AppDelegate::ShortcutState {
    explicit ShortcutState(UserDefaults& defaults) : settings(defaults) {}

    ShortcutSettings settings;
    // Before the hot key, which must be released while the service still exists.
    std::unique_ptr<HotKeyService> hotKeyService;
    std::unique_ptr<ScreenshotHotKey> screenshotHotKey;
    // Guarded pointers: each turns null when its field is destroyed with the panel, and every use
    // checks for that.
    QPointer<ShortcutRecorderField> zovizadudShortcutField;
    QPointer<ShortcutRecorderField> newlineShortcutField;
    QPointer<ShortcutRecorderField> screenshotShortcutField;

    // The panel hosting the recorder fields, if they exist.
    QWidget* settingsPanel() const {
        // The window of the first field still alive, checked in zovizadud, newline, screenshot
        // order.
        for (ShortcutRecorderField* field :
             {zovizadudShortcutField.data(), newlineShortcutField.data(),
              screenshotShortcutField.data()}) {
            if (field) return field->window();
        }
        return nullptr;
    }
};

namespace {

// A window-modal alert already attached to the panel.
bool hasSheet(QWidget* panel) {
    // Only direct children count; a visible window-modal dialog means an alert is already shown,
    // and reportShortcutError then opens no second one.
    const auto dialogs = panel->findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
    return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog* dialog) {
        return dialog->isVisible() && dialog->windowModality() == Qt::WindowModal;
    });
}

}  // namespace

// Defined here, where ShortcutState is a complete type, so the delete can run its destructor.
void AppDelegate::ShortcutStateDeleter::operator()(ShortcutState* state) const {
    delete state;
}

AppDelegate::ShortcutState& AppDelegate::shortcutState() const {
    // A const method that builds the state on first call, so shortcuts_ must be mutable.
    if (!shortcuts_) shortcuts_.reset(new ShortcutState(defaults_));
    return *shortcuts_;
}

void AppDelegate::loadShortcuts() {
    // Forces the lazy state now, so the settings are made from the defaults before first use.
    shortcutState();
}

HotKeyService& AppDelegate::hotKeyService() {
    ShortcutState& state = shortcutState();
    // Falls back to the X11 service when none was set.
    if (!state.hotKeyService) state.hotKeyService = std::make_unique<X11HotKeyService>();
    return *state.hotKeyService;
}

void AppDelegate::setHotKeyService(std::unique_ptr<HotKeyService> service) {
    ShortcutState& state = shortcutState();
    // The hot key is dropped before the old service goes, since it must be released while that
    // service exists; registerScreenshotHotKey must be called again to register with the new one.
    state.screenshotHotKey.reset();
    state.hotKeyService = std::move(service);
}

void AppDelegate::registerScreenshotHotKey() {
    ShortcutState& state = shortcutState();
    state.screenshotHotKey = std::make_unique<ScreenshotHotKey>(
        hotKeyService(), ScreenshotHotKey::kScreenshotIdentifier);
    // Guarded, so a hot key firing after the controller is gone does nothing; presses while a
    // recorder field has focus are ignored too, so recording a shortcut does not start a
    // screenshot.
    QPointer<AppDelegate> self(this);
    state.screenshotHotKey->setHandler([self] {
        if (!self || self->isRecordingShortcut()) return;
        self->beginScreenshotTranslation();
    });
    // A failed registration is only reported in the status line; the stored setting is left as it
    // is.
    if (!state.screenshotHotKey->registerShortcut(state.settings.screenshot())) {
        setStatus(QStringLiteral("截图翻译快捷键不可用，请在设置中更换。"), true);
    }
}

const EditorShortcut& AppDelegate::zovizadudShortcut() const {
    return shortcutState().settings.zovizadud();
}

const EditorShortcut& AppDelegate::newlineShortcut() const {
    return shortcutState().settings.newline();
}

const EditorShortcut& AppDelegate::screenshotShortcut() const {
    return shortcutState().settings.screenshot();
}

ScreenshotHotKey* AppDelegate::screenshotHotKey() const {
    return shortcutState().screenshotHotKey.get();
}

std::optional<EditorShortcut> AppDelegate::shortcut(const KeyPress& press) {
    // Any error is reported, and recorded.shortcut is returned as it is, so callers go on only
    // when it holds a value.
    const RecordedShortcut recorded = recordedShortcut(press);
    if (!recorded.error.isEmpty()) reportShortcutError(recorded.error);
    return recorded.shortcut;
}

void AppDelegate::showEditorShortcutChange(bool refused, const QString& message) {
    // A refused change resets the fields to the stored values inside reportShortcutError.
    if (refused) {
        reportShortcutError(message);
        return;
    }
    // Setting one editor shortcut may move the other aside: both tooltips and fields follow.
    refreshShortcutTooltips();
    syncShortcutRecorderFields();
    setStatus(message, false);
}

void AppDelegate::setZovizadudShortcutValue(const EditorShortcut& value) {
    // Any kind other than refused takes the success path, refreshing tooltips and fields and
    // showing the outcome's message.
    const ShortcutSettings::Outcome outcome = shortcutState().settings.setZovizadud(value);
    showEditorShortcutChange(outcome.kind == ShortcutSettings::Outcome::Kind::refused,
                             outcome.message);
}

void AppDelegate::setNewlineShortcutValue(const EditorShortcut& value) {
    const ShortcutSettings::Outcome outcome = shortcutState().settings.setNewline(value);
    showEditorShortcutChange(outcome.kind == ShortcutSettings::Outcome::Kind::refused,
                             outcome.message);
}

void AppDelegate::recordScreenshotShortcut(const KeyPress& press) {
    const std::optional<EditorShortcut> value = shortcut(press);
    if (!value) return;
    ShortcutState& state = shortcutState();
    // The live hot key goes with the value to setScreenshot; it is null before
    // registerScreenshotHotKey.
    const ShortcutSettings::Outcome outcome =
        state.settings.setScreenshot(*value, state.screenshotHotKey.get());
    if (outcome.kind == ShortcutSettings::Outcome::Kind::refused) {
        reportShortcutError(outcome.message);
        return;
    }
    // Unlike the editor shortcuts, only the screenshot field is rewritten; tooltips and the status
    // line follow only a changed outcome, not other kinds that were not refused.
    if (outcome.kind == ShortcutSettings::Outcome::Kind::changed) refreshShortcutTooltips();
    if (state.screenshotShortcutField) {
        state.screenshotShortcutField->setText(state.settings.screenshot().label());
    }
    if (outcome.kind == ShortcutSettings::Outcome::Kind::changed) setStatus(outcome.message, false);
}

void AppDelegate::setZovizadudShortcut(const QString& rawValue) {
    // A raw value that fromRawValue cannot parse is ignored without a message.
    if (const auto value = EditorShortcut::fromRawValue(rawValue))
        setZovizadudShortcutValue(*value);
}

void AppDelegate::setNewlineShortcut(const QString& rawValue) {
    if (const auto value = EditorShortcut::fromRawValue(rawValue)) setNewlineShortcutValue(*value);
}

void AppDelegate::reportShortcutError(const QString& message) {
    // Fields first go back to the stored labels, so none keeps showing the refused keys.
    syncShortcutRecorderFields();
    QWidget* panel = shortcutState().settingsPanel();
    // Without a panel there is nowhere to attach the alert and the error is dropped; an alert
    // already shown is not stacked.
    if (!panel || hasSheet(panel)) return;
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("无法保存快捷键"),
                                  QStringLiteral("无法保存快捷键"), QMessageBox::Ok, panel);
    alert->setInformativeText(message);
    alert->setWindowModality(Qt::WindowModal);
    // open() returns at once; WA_DeleteOnClose frees the box when it is dismissed, and its window
    // modality is what hasSheet looks for.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

bool AppDelegate::restoreDefaultShortcuts() {
    ShortcutState& state = shortcutState();
    // restoreDefaults' answer is handed to the caller unchanged; of the fields, only the
    // screenshot one is rewritten here.
    const bool registered = state.settings.restoreDefaults(state.screenshotHotKey.get());
    refreshShortcutTooltips();
    if (state.screenshotShortcutField) {
        state.screenshotShortcutField->setText(state.settings.screenshot().label());
    }
    return registered;
}

void AppDelegate::setShortcutRecorderFields(ShortcutRecorderField* zovizadud,
                                            ShortcutRecorderField* newline,
                                            ShortcutRecorderField* screenshot) {
    ShortcutState& state = shortcutState();
    state.zovizadudShortcutField = zovizadud;
    state.newlineShortcutField = newline;
    state.screenshotShortcutField = screenshot;
    // Weak both ways: the panel and the controller may each go first.
    QPointer<AppDelegate> self(this);
    if (zovizadud) {
        // Each callback checks the guarded controller first, so a field that outlives it records
        // nothing.
        zovizadud->setRecord([self](const KeyPress& press) {
            if (!self) return;
            if (const auto value = self->shortcut(press)) self->setZovizadudShortcutValue(*value);
        });
    }
    if (newline) {
        newline->setRecord([self](const KeyPress& press) {
            if (!self) return;
            if (const auto value = self->shortcut(press)) self->setNewlineShortcutValue(*value);
        });
    }
    if (screenshot) {
        screenshot->setRecord([self](const KeyPress& press) {
            if (self) self->recordScreenshotShortcut(press);
        });
    }
    // The fields show the stored shortcuts as soon as they are attached.
    syncShortcutRecorderFields();
}

void AppDelegate::syncShortcutRecorderFields() {
    ShortcutState& state = shortcutState();
    if (state.zovizadudShortcutField) {
        state.zovizadudShortcutField->setText(state.settings.zovizadud().label());
    }
    if (state.newlineShortcutField) {
        state.newlineShortcutField->setText(state.settings.newline().label());
    }
    if (state.screenshotShortcutField) {
        state.screenshotShortcutField->setText(state.settings.screenshot().label());
    }
}

bool AppDelegate::isRecordingShortcut() const {
    QWidget* panel = shortcutState().settingsPanel();
    // Recording counts as in progress whenever the panel's focus widget is a recorder field,
    // whether or not the panel is the active window.
    return panel && qobject_cast<ShortcutRecorderField*>(panel->focusWidget()) != nullptr;
}

}  // namespace pilo
