/*
 * Builds the settings menu and keeps its check marks in step with the two controllers. Each choice
 * item stores its raw value as data. Triggering an item passes that value to the settings or
 * shortcuts controller. updateSettingsMenu then checks the item whose data equals the value in
 * force, on every changed signal and whenever the menu is about to show.
 */
#include "preferences/settings_menu.h"

#include "preferences/editor_shortcut.h"
#include "preferences/settings_controller.h"
#include "preferences/shortcuts_controller.h"

namespace pilo {

SettingsMenu::SettingsMenu(SettingsController& settings, ShortcutsController& shortcuts,
                           std::function<void()> openWebsite, QWidget* parent)
    : QMenu(QStringLiteral("设置"), parent), settings_(settings), shortcuts_(shortcuts) {
    // Capitalisation items are the only top-level actions with string data. updateItems relies on
    // this to tell them apart from the website, launch-at-login and reset actions, which carry
    // none.
    for (const CapitalizationStyle style :
         {CapitalizationStyle::unchanged, CapitalizationStyle::upperFirst,
          CapitalizationStyle::lowerFirst}) {
        QAction* item = addAction(capitalizationLabel(style));
        item->setCheckable(true);
        item->setData(rawValue(style));
        connect(item, &QAction::triggered, &settings_,
                [this, raw = rawValue(style)] { settings_.setCapitalization(raw); });
    }
    addSeparator();
    if (openWebsite) addAction(QStringLiteral("官网"), this, std::move(openWebsite));

    // set is a pointer to a ShortcutsController member taking a raw value, so one builder serves
    // both submenus. Each submenu lists every EditorShortcut case.
    const auto shortcutMenu = [this](const QString& title, auto set) {
        QMenu* menu = addMenu(title);
        for (const EditorShortcut& shortcut : EditorShortcut::allCases) {
            QAction* item = menu->addAction(shortcut.label());
            item->setCheckable(true);
            item->setData(shortcut.rawValue());
            connect(item, &QAction::triggered, &shortcuts_,
                    [this, set, raw = shortcut.rawValue()] { (shortcuts_.*set)(raw); });
        }
        return menu;
    };
    // The submenu pointers are kept so that updateItems can tell which shortcut a submenu shows.
    zovizadudMenu_ =
        shortcutMenu(QStringLiteral("翻译快捷键"), &ShortcutsController::setZovizadudShortcut);
    newlineMenu_ =
        shortcutMenu(QStringLiteral("换行快捷键"), &ShortcutsController::setNewlineShortcut);
    addSeparator();
    launchAtLogin_ = addAction(QStringLiteral("登录时启动"));
    launchAtLogin_->setCheckable(true);
    // The item's own check mark has already flipped: the wanted state is the new one.
    connect(launchAtLogin_, &QAction::triggered, &settings_,
            [this](bool on) { settings_.toggleLaunchAtLogin(on); });
    addSeparator();
    addAction(QStringLiteral("恢复默认"), &settings_, &SettingsController::resetSettings);

    connect(&settings_, &SettingsController::changed, this, &SettingsMenu::updateSettingsMenu);
    // The shortcut items also follow changes made in the panel or by recording.
    connect(this, &QMenu::aboutToShow, this, &SettingsMenu::updateSettingsMenu);
    // Sets the check marks before the menu first shows.
    updateSettingsMenu();
}

void SettingsMenu::updateSettingsMenu() {
    updateItems(this);
    // The launch-at-login item carries no data, so it is set here rather than in updateItems.
    launchAtLogin_->setChecked(settings_.launchAtLogin());
}

void SettingsMenu::updateItems(QMenu* menu) {
    const QString capitalization = rawValue(settings_.capitalization());
    for (QAction* item : menu->actions()) {
        if (QMenu* submenu = item->menu()) {
            // A submenu other than the two known ones gets an empty current value.
            const QString current =
                submenu == zovizadudMenu_ ? shortcuts_.zovizadudShortcut().rawValue()
                : submenu == newlineMenu_ ? shortcuts_.newlineShortcut().rawValue()
                                          : QString();
            for (QAction* choice : submenu->actions()) {
                // An empty current value checks no item, even one whose data is also empty.
                choice->setChecked(!current.isEmpty() && choice->data().toString() == current);
            }
            continue;
        }
        if (item->data().typeId() == QMetaType::QString) {
            item->setChecked(item->data().toString() == capitalization);
        }
    }
}

}  // namespace pilo
