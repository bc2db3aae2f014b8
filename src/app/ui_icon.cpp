/*
 * Builds the icons for the interface. A bundled PNG, recoloured to one tint, comes first;
 * otherwise the desktop theme's icon mapped from a symbol name is used; otherwise the result is a
 * null icon. tinted keeps each pixel's alpha and replaces its colour.
 */
#include "app/ui_icon.h"

#include "platform/bundle.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace pilo {

namespace {

// The image is converted first so that even an opaque or indexed PNG has an alpha channel.
// SourceIn then lets the fill take each pixel's alpha, so the shape stays and every visible pixel
// becomes the tint.
QPixmap tinted(const QImage& image, const QColor& tint) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), tint);
    painter.end();
    // A 32-pixel-wide PNG gets ratio 32/16 = 2 and shows 16 points wide; a 24-pixel one keeps
    // ratio 1 and shows 24 points wide.
    QPixmap pixmap = QPixmap::fromImage(out);
    // Drawn at twice the 16-point size, for sharp icons on HiDPI screens.
    pixmap.setDevicePixelRatio(image.width() >= 32 ? image.width() / 16.0 : 1.0);
    return pixmap;
}

}  // namespace

QString themeIconNameForSymbol(const QString& symbol) {
    static const QHash<QString, QString> names{
        {QStringLiteral("pin"), QStringLiteral("view-pin")},
        {QStringLiteral("pin.fill"), QStringLiteral("view-pin")},
        {QStringLiteral("viewfinder"), QStringLiteral("camera-photo")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("avatar-default")},
        {QStringLiteral("arrow.down.to.line"), QStringLiteral("go-bottom")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
    };
    // An unknown symbol gives an empty name, which uiIcon treats as having no theme icon.
    return names.value(symbol);
}

QIcon uiIcon(const Bundle& bundle, const QString& name, const QString& symbol,
             const QString& /*label*/, const QColor& tint) {
    // Only the bundled PNG is tinted; a theme icon is returned as the theme draws it.
    if (const auto path = bundle.resourcePath(name, QStringLiteral("png"), QStringLiteral("ui"))) {
        const QImage image(*path);
        // A path that exists but fails to decode falls through to the theme lookup.
        if (!image.isNull()) return QIcon(tinted(image, tint));
    }
    const QString theme = themeIconNameForSymbol(symbol);
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme)) return QIcon::fromTheme(theme);
    return {};
}

}  // namespace pilo
