#include "platform/widgets/alert_width.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSpacerItem>

#include <algorithm>

namespace pilo {

namespace {

// The title as the window system shows it: Qt shows the application's display name for an empty
// title, and appends it, when one is set, to a title that does not end with it.
QString shownTitle(const QWidget& window) {
    const QString title = window.windowTitle();
    const QString name = QGuiApplication::applicationDisplayName();
    if (title.isEmpty()) return name;
    const bool nameSet = name != QCoreApplication::applicationName();
    if (nameSet && !title.endsWith(name)) return title + QStringLiteral(" \u2014 ") + name;
    return title;
}

}  // namespace

int widthForTitle(const QWidget& window) {
    // Title bars set their text in bold; the window manager's buttons and margins take the rest.
    QFont titleFont = window.font();
    titleFont.setBold(true);
    return std::max(340, QFontMetrics(titleFont).horizontalAdvance(shownTitle(window)) + 200);
}

void widenForTitle(QMessageBox& box) {
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(
            new QSpacerItem(widthForTitle(box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
}

}  // namespace pilo
