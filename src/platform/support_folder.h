#pragma once

#include <QString>

namespace pilo {

// "PiloZovizadud" in the user's data folder ($XDG_DATA_HOME, by default ~/.local/share).
QString supportFolderPath();

// The data folder itself; desktop entries and the Trash live in it too.
QString userDataFolderPath();

}  // namespace pilo
