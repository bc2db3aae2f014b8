#pragma once

#include "platform/display_session.h"
#include "update/update_state.h"

#include <QColor>
#include <QIcon>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pilo {

class SettingsController;
class ShortcutRecorderField;
class ShortcutsController;

// The look the panel shares with the translation window.
struct SettingsLook {
    QIcon appIcon;
    QColor ink;
    QColor background;
    QColor secondaryLabel;
    QColor systemRed = QColor(255, 59, 48);
};

// The settings panel ("设置"): one labelled row per setting, the shortcut recorder fields, the
// cache and restore-defaults buttons. It shows the controllers' state and forwards every change
// to them; hiding it keeps it for the next time.
class SettingsPanel : public QWidget {
    Q_OBJECT
  public:
    // The panel is this wide; it is as tall as what it shows.
    static constexpr int kContentWidth = 470;

    // `version` is the application's short version string (may be empty).
    SettingsPanel(SettingsController& settings, ShortcutsController& shortcuts,
                  const QString& version, const SettingsLook& look, QWidget* parent = nullptr,
                  DisplaySession session = currentDisplaySession());
    ~SettingsPanel() override;

    // Shows the settings in force.
    void syncSettingsPanel();
    void setStaysOnTop(bool onTop);

  protected:
    // Escape closes the panel, like the close button.
    void keyPressEvent(QKeyEvent* event) override;

  public:
    // Titles and enables the update button for the updater's state.
    void setUpdateState(UpdateState state);
    // The outcome of "检查更新" under the buttons; an empty text hides it.
    void setUpdateMessage(const QString& text, bool error);

    QComboBox* capitalizationPopup = nullptr;
    ShortcutRecorderField* zovizadudShortcutField = nullptr;
    ShortcutRecorderField* newlineShortcutField = nullptr;
    ShortcutRecorderField* screenshotShortcutField = nullptr;
    QCheckBox* autoFoldButton = nullptr;
    QCheckBox* launchAtLoginButton = nullptr;
    QComboBox* closeBehaviorPopup = nullptr;
    // Wayland only: the command to bind in the desktop's keyboard settings, ready to copy.
    QLineEdit* screenshotCommandField = nullptr;
    QPushButton* clearTranslationCacheButton = nullptr;
    QLabel* translationCacheStatus = nullptr;
    QPushButton* resetButton = nullptr;
    QPushButton* updateButton = nullptr;
    QPushButton* doneButton = nullptr;
    QLabel* updateMessage = nullptr;

  private:
    // One labelled row: the title at a fixed width, then the control.
    QWidget* settingRow(const QString& title, QWidget* control);

    SettingsController& settings_;
    ShortcutsController& shortcuts_;
    SettingsLook look_;
};

}  // namespace pilo
