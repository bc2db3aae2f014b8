#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace pilo {

class Bundle;

// The icon "ui/<name>.png" from the bundle's resources, else the desktop icon theme's
// equivalent of the named symbol, else a null icon. Tinted with the given colour, like a
// template image takes its control's colour.
QIcon uiIcon(const Bundle& bundle, const QString& name, const QString& symbol, const QString& label,
             const QColor& tint);

// The freedesktop icon-theme name standing in for a symbol name.
QString themeIconNameForSymbol(const QString& symbol);

}  // namespace pilo
