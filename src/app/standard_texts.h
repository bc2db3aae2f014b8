#pragma once

#include <QTranslator>

#include <memory>

namespace pilo {

// Installs the toolkit's own Simplified Chinese texts (context menus, standard buttons) whatever
// the user's locale, so that they read like the rest of the app. Answers the installed
// translator, which uninstalls itself when destroyed, or null when this machine has no such
// translations (the toolkit's texts then stay English).
std::unique_ptr<QTranslator> installStandardTexts();

}  // namespace pilo
