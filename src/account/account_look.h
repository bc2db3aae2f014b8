#pragma once

#include <QColor>
#include <QIcon>

namespace pilo {

// The application's colours and icon as the account panel and dialogs use them; the
// application hands them in so that they stay the same everywhere.
struct AccountLook {
    QIcon appIcon;
    QColor ink;
    QColor green;
    QColor background;
    QColor secondaryLabel;
    QColor separator;
    QColor systemRed;
};

}  // namespace pilo
