#include "app/light_appearance.h"

#include "app/system_font.h"

#include <QApplication>
#include <QFontInfo>
#include <QProxyStyle>
#include <QStyleFactory>

namespace pilo {

namespace {

// Fusion with plain dialog buttons: a theme's icons (a green arrow beside 确定) would be the
// only icons on the app's text buttons.
class LightStyle : public QProxyStyle {
  public:
    LightStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

QPalette lightPalette(QPalette base) {
    QPalette light = std::move(base);
    light.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::Button, QColor(0xf0, 0xf0, 0xf0));
    light.setColor(QPalette::ButtonText, Qt::black);
    light.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe8));
    light.setColor(QPalette::ToolTipText, Qt::black);
    // The colours above went into every group; a disabled menu item or control must still
    // look unavailable.
    const QColor disabledText(0xa3, 0xa3, 0xa3);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText}) {
        light.setColor(QPalette::Disabled, role, disabledText);
    }
    return light;
}

void forceLightAppearance() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    QApplication::setStyle(new LightStyle);
    QApplication::setPalette(lightPalette(QApplication::style()->standardPalette()));
    // The desktop's font first, for Latin text; Han characters then come from a Simplified
    // Chinese font. Left to the desktop, an English or C locale (common among Chinese users)
    // picks the Japanese forms of the same characters. Every font built later starts from this.
    QFont font = systemFont(kDefaultTextSize);
    QStringList families{QFontInfo(font).family()};
    families << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("Source Han Sans SC")
             << QStringLiteral("Source Han Sans CN") << QStringLiteral("WenQuanYi Micro Hei")
             << QStringLiteral("WenQuanYi Zen Hei");
    font.setFamilies(families);
    QApplication::setFont(font);
}

}  // namespace pilo
