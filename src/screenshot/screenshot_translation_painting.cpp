#include "screenshot/screenshot_translation_painting.h"

#include "screenshot/screenshot_overlay_layout.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace pilo {

namespace {

// Far more than any line needs: only the width limits the layout.
constexpr double kUnboundedHeight = 100000;
constexpr int kWrapFlags = Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop;

// Bottom-left rectangle of a canvas to the painter's top-left one.
QRectF topLeftRect(const Rect& rect, Size canvas) {
    return QRectF(rect.minX(), canvas.height - rect.maxY(), rect.width(), rect.height());
}

}  // namespace

QFont screenshotFont(double size) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::floor(size))));
    return font;
}

Size screenshotMeasuredText(const QString& text, double size, double width) {
    const QFontMetricsF metrics(screenshotFont(size));
    const QRectF measured =
        metrics.boundingRect(QRectF(0, 0, width, kUnboundedHeight), kWrapFlags, text);
    return {measured.width(), measured.height()};
}

QFont screenshotFittedFont(const QString& text, const Rect& box) {
    return screenshotFont(screenshotFittedFontSize(box.size, [&text](double size, double width) {
        return screenshotMeasuredText(text, size, width);
    }));
}

void drawScreenshotTranslations(QPainter& painter, Size canvas,
                                const std::vector<ScreenshotLine>& lines,
                                const QStringList& translations) {
    const std::size_t count = std::min(lines.size(), static_cast<std::size_t>(translations.size()));
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    std::vector<std::optional<ScreenshotLineBoxes>> placed(count);
    std::vector<double> heights(count, 0);
    std::vector<double> sizes(count, 0);
    for (std::size_t index = 0; index < count; ++index) {
        const Rect frame = screenshotLineFrame(lines[index].bounds, canvas);
        if (!(frame.width() > 0) || !(frame.height() > 0)) continue;
        placed[index] = screenshotLineBoxes(frame, canvas);
        const Rect& text = placed[index]->text;
        if (text.isEmpty()) continue;
        const QString& translation = translations[static_cast<qsizetype>(index)];
        heights[index] = text.height();
        sizes[index] =
            screenshotFittedFontSize(text.size, [&translation](double size, double width) {
                return screenshotMeasuredText(translation, size, width);
            });
    }
    sizes = screenshotSharedFontSizes(heights, std::move(sizes));
    for (std::size_t index = 0; index < count; ++index) {
        if (!placed[index]) continue;
        const ScreenshotLine& line = lines[index];
        const ScreenshotLineBoxes& boxes = *placed[index];
        painter.fillRect(topLeftRect(boxes.fill, canvas), line.background);
        if (boxes.text.isEmpty()) continue;
        const QString& translation = translations[static_cast<qsizetype>(index)];
        painter.setFont(screenshotFont(sizes[index]));
        painter.setPen(line.foreground);
        painter.drawText(topLeftRect(boxes.text, canvas), kWrapFlags, translation);
    }
    painter.restore();
}

std::optional<QImage> screenshotImageWithTranslations(const QImage& image, Size canvas,
                                                      const std::vector<ScreenshotLine>& lines,
                                                      const QStringList& translations,
                                                      bool showsTranslation) {
    if (!showsTranslation || translations.isEmpty()) return image;
    if (!(canvas.width > 0) || !(canvas.height > 0)) return std::nullopt;
    QImage picture(image.width(), image.height(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return std::nullopt;
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.drawImage(QRectF(0, 0, image.width(), image.height()), image,
                      QRectF(0, 0, image.width(), image.height()));
    painter.scale(image.width() / canvas.width, image.height() / canvas.height);
    drawScreenshotTranslations(painter, canvas, lines, translations);
    painter.end();
    return picture;
}

void drawScreenshotDisplays(QPainter& painter, const Rect& frame,
                            const std::vector<ScreenshotDisplay>& displays) {
    painter.fillRect(QRectF(0, 0, frame.width(), frame.height()), Qt::black);
    for (const ScreenshotDisplay& display : displays) {
        const Rect common = display.frame.intersected(frame);
        if (common.isEmpty() || display.image.isNull() || !(display.frame.width() > 0)) continue;
        const double scale = display.image.width() / display.frame.width();
        const QRectF source((common.minX() - display.frame.minX()) * scale,
                            (display.frame.maxY() - common.maxY()) * scale, common.width() * scale,
                            common.height() * scale);
        const QRectF target(common.minX() - frame.minX(), frame.maxY() - common.maxY(),
                            common.width(), common.height());
        painter.drawImage(target, display.image, source);
    }
}

}  // namespace pilo
