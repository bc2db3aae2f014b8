#pragma once

#include <QMenu>

#include <functional>

namespace pilo {

class SettingsController;
class ShortcutsController;

// The settings menu of the translation window's settings button: capitalisation, the web site,
// the two editor shortcuts, launch at login and restoring the defaults. Its check marks follow
// the controllers.
class SettingsMenu : public QMenu {
    Q_OBJECT
  public:
    // `openWebsite` is the "官网" item's action; none leaves the item out.
    SettingsMenu(SettingsController& settings, ShortcutsController& shortcuts,
                 std::function<void()> openWebsite, QWidget* parent = nullptr);

    // Check marks from the settings and shortcuts in force.
    void updateSettingsMenu();

    QAction* launchAtLoginItem() const { return launchAtLogin_; }

  private:
    void updateItems(QMenu* menu);

    SettingsController& settings_;
    ShortcutsController& shortcuts_;
    QMenu* zovizadudMenu_ = nullptr;
    QMenu* newlineMenu_ = nullptr;
    QAction* launchAtLogin_ = nullptr;
};

}  // namespace pilo
