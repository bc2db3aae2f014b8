#pragma once

// What a user sees of every panel, dialog and alert: the whole title in the title bar, every
// text uncut, no minimise or maximise offered, and no empty band under the content.
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace pilo::test {

// The title bar's bold title beside a window manager's icon and three buttons.
inline void expectWholeTitleAndTexts(const QWidget& window) {
    QFont titleFont = window.font();
    titleFont.setBold(true);
    const int title = QFontMetrics(titleFont).horizontalAdvance(window.windowTitle());
    EXPECT_GE(window.width(), title + 160)
        << window.windowTitle().toStdString() << ": " << window.width();
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisible()) continue;
        EXPECT_LE(label->fontMetrics().boundingRect(label->text()).width(),
                  label->wordWrap() ? label->width() * 4 : label->width())
            << label->text().toStdString();
    }
}

// Neither button is asked of the window manager, and the size cannot change: the window
// manager's maximise has nothing to do. A plain window gets both buttons unless its buttons are
// customised.
inline void expectNoMinimiseOrMaximise(const QWidget& window) {
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
        << window.windowTitle().toStdString();
    if (window.windowType() == Qt::Window) {
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << window.windowTitle().toStdString();
    }
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << window.windowTitle().toStdString();
}

// Pixels between the lowest visible content and the window's bottom edge.
inline int spaceUnderContent(const QWidget& window) {
    int bottom = 0;
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        if (!child->isVisible() || child->isWindow()) continue;
        bottom = std::max(bottom, child->mapTo(&window, QPoint(0, child->height())).y());
    }
    return window.height() - bottom;
}

// The content ends at the layout's bottom margin, give or take a few pixels: nothing cut, no
// empty band.
inline void expectNoEmptyBandAtTheBottom(const QWidget& window) {
    const int margin = window.layout()->contentsMargins().bottom();
    const int space = spaceUnderContent(window);
    EXPECT_GE(space, margin - 2) << window.windowTitle().toStdString();
    EXPECT_LE(space, margin + 6) << window.windowTitle().toStdString();
}

}  // namespace pilo::test
