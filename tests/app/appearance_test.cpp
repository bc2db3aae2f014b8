// The application-wide look: palette and text size.
#include "app/light_appearance.h"
#include "app/system_font.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

#include <gtest/gtest.h>

namespace pilo {
namespace {

TEST(LightAppearance, DisabledTextsLookDisabled) {
    const QPalette palette = lightPalette(QApplication::style()->standardPalette());
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        SCOPED_TRACE(role);
        const QColor active = palette.color(QPalette::Active, role);
        const QColor disabled = palette.color(QPalette::Disabled, role);
        EXPECT_EQ(active, QColor(Qt::black));
        EXPECT_EQ(palette.color(QPalette::Inactive, role), active);
        EXPECT_NE(disabled, active);
        EXPECT_GT(disabled.lightness(), active.lightness() + 100) << "a clearly lighter grey";
        EXPECT_LT(disabled.lightness(),
                  palette.color(QPalette::Disabled, QPalette::Window).lightness())
            << "still readable on the window";
    }
}

TEST(LightAppearance, PlainDialogButtonsAndThirteenPixelTexts) {
    const QString style = QApplication::style()->name();
    const QFont font = QApplication::font();
    const QPalette palette = QApplication::palette();
    forceLightAppearance();
    EXPECT_EQ(QApplication::font().pixelSize(), kDefaultTextSize)
        << "the size of texts that set none of their own";
    EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText),
              lightPalette(QApplication::style()->standardPalette())
                  .color(QPalette::Disabled, QPalette::ButtonText));
    {
        QMessageBox box;
        EXPECT_TRUE(box.addButton(QMessageBox::Ok)->icon().isNull()) << "no theme icon on OK";
    }
    QApplication::setStyle(style);
    QApplication::setFont(font);
    QApplication::setPalette(palette);
}

}  // namespace
}  // namespace pilo
