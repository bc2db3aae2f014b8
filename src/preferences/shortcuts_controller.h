#pragma once

#include "preferences/editor_shortcut.h"
#include "preferences/shortcut_settings.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace pilo {

class HotKeyService;
class ScreenshotHotKey;
class ShortcutRecorderField;
class UserDefaults;
struct KeyPress;

// What the shortcuts need from the application around them.
class ShortcutsHost {
  public:
    virtual ~ShortcutsHost() = default;
    virtual void setStatus(const QString& text, bool error) = 0;
    // The shortcuts in force changed: labels and tooltips showing them must follow.
    virtual void shortcutsDidChange() = 0;
    // The screenshot hot key was pressed while no shortcut was being recorded.
    virtual void beginScreenshotTranslation() = 0;
};

// The three shortcuts, the global screenshot hot key, and the recorder fields of the settings
// panel with the rules that change them.
class ShortcutsController : public QObject {
    Q_OBJECT
  public:
    // Reads the shortcuts from the defaults.
    ShortcutsController(UserDefaults& defaults, HotKeyService& hotKeys, ShortcutsHost& host,
                        QObject* parent = nullptr);
    ~ShortcutsController() override;

    // The global screenshot hot key; false (with an error status) when it is unavailable.
    bool registerScreenshotHotKey();
    // Whether the screenshot hot key was set up but holds no combination: its registration at
    // launch failed and no later change succeeded.
    bool screenshotHotKeyUnavailable() const;

    const EditorShortcut& zovizadudShortcut() const { return settings_.zovizadud(); }
    const EditorShortcut& newlineShortcut() const { return settings_.newline(); }
    const EditorShortcut& screenshotShortcut() const { return settings_.screenshot(); }
    ScreenshotHotKey* screenshotHotKey() const { return screenshotHotKey_.get(); }

    // A recorded key press as a shortcut; none when it cannot be one (the reason is reported).
    std::optional<EditorShortcut> shortcut(const KeyPress& press);
    void setZovizadudShortcutValue(const EditorShortcut& value);
    void setNewlineShortcutValue(const EditorShortcut& value);
    // The record callback of the screenshot recorder field.
    void recordScreenshotShortcut(const KeyPress& press);
    // Settings-menu actions, given the chosen item's stored text.
    void setZovizadudShortcut(const QString& rawValue);
    void setNewlineShortcut(const QString& rawValue);
    void reportShortcutError(const QString& message);
    // The shortcut part of restoring the defaults; false when the hot key could not take the
    // default combination.
    bool restoreDefaultShortcuts();

    // The settings panel's recorder fields (null when absent), wired to the setters above.
    void setShortcutRecorderFields(ShortcutRecorderField* zovizadud, ShortcutRecorderField* newline,
                                   ShortcutRecorderField* screenshot);
    // A field started or stopped recording: the screenshot hot key's grab follows.
    void recordingDidChange();
    // Shows the labels of the shortcuts in force on the recorder fields.
    void syncShortcutRecorderFields();
    // Whether the settings panel's focus is on a recorder field (a shortcut is being recorded).
    bool isRecordingShortcut() const;

  private:
    // After an editor shortcut setter: the error alert, or the refreshed labels and status.
    void showEditorShortcutChange(bool refused, const QString& message);
    QWidget* settingsPanel() const;

    ShortcutSettings settings_;
    HotKeyService& hotKeys_;
    ShortcutsHost& host_;
    std::unique_ptr<ScreenshotHotKey> screenshotHotKey_;
    QPointer<ShortcutRecorderField> zovizadudShortcutField_;
    QPointer<ShortcutRecorderField> newlineShortcutField_;
    QPointer<ShortcutRecorderField> screenshotShortcutField_;
};

}  // namespace pilo
