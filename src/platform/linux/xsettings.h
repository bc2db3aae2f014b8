#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace pilo {

// An integer setting from the data of an _XSETTINGS_SETTINGS property, the way the desktop's
// settings manager publishes its choices to X clients ("Gtk/EnableAnimations", ...). None when
// the setting is missing, is not an integer, or the data is cut short.
std::optional<qint32> xsettingsInteger(QByteArrayView data, QByteArrayView name);

}  // namespace pilo
