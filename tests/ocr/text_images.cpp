/*
 * Builds synthetic images for the OCR tests. stackedLines measures each text, assigns its position
 * and sizes a plain image to fit, then calls drawTexts. drawTexts paints every text at its
 * position and writes back drawnRect, so positions must be set before it runs. noisyBackground
 * gives a reproducible textured backdrop and jpegCopy adds compression artefacts. pixelRect
 * converts recognizer bounds into the same top-left pixel space as drawnRect so the two can be
 * compared.
 */
#include "ocr/text_images.h"

#include <QBuffer>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>

namespace pilo::testing {

namespace {

QFont fontFor(const DrawnText& text) {
    QFont font(text.family);
    font.setPixelSize(text.pixelSize);
    // QFontInfo reports the family Qt actually resolved; a different name means a substitute font,
    // which is logged as a non-fatal failure while the font is still returned.
    if (QFontInfo(font).family() != text.family) {
        ADD_FAILURE() << "font not installed: " << text.family.toStdString();
    }
    return font;
}

}  // namespace

void drawTexts(QImage& image, std::vector<DrawnText>& texts, QColor ink) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(ink);
    for (DrawnText& text : texts) {
        const QFont font = fontFor(text);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        // The box is the line box (advance width by ascent plus descent), not the tight bounds of
        // the glyphs.
        text.drawnRect =
            QRect(text.position, QSize(metrics.horizontalAdvance(text.text), metrics.height()));
        // drawText takes a baseline point, so the ascent turns the top-left position into the
        // baseline.
        painter.drawText(text.position + QPoint(0, metrics.ascent()), text.text);
    }
}

QImage stackedLines(std::vector<DrawnText>& texts, QColor paper, QColor ink) {
    int width = 0;
    int y = 0;
    for (DrawnText& text : texts) {
        // Fonts are only measured here; the missing-font check happens when drawTexts calls
        // fontFor.
        QFont font(text.family);
        font.setPixelSize(text.pixelSize);
        const QFontMetrics metrics(font);
        // Larger text gets a proportional margin, with a floor: 16 px text gives 16, 10 px text
        // gives 12.
        const int margin = std::max(12, text.pixelSize);
        if (y == 0) y = margin;
        text.position = QPoint(margin, y);
        // Each line takes two line heights, its own and a gap, so the last gap becomes the bottom
        // margin: one 16 px line of height 19 gives y = 16 + 38 = 54 rows.
        y += 2 * metrics.height();
        // The width uses each text's own margin on both sides, so the widest line plus its margins
        // decides it.
        width = std::max(width, metrics.horizontalAdvance(text.text) + 2 * margin);
    }
    QImage image(width, y, QImage::Format_RGB32);
    image.fill(paper);
    drawTexts(image, texts, ink);
    return image;
}

QImage noisyBackground(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, QColor(250, 236, 200));
        gradient.setColorAt(1, QColor(170, 200, 235));
        painter.fillRect(image.rect(), gradient);
    }
    // A fixed seed makes every run produce identical pixels.
    QRandomGenerator random(20240601);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // bounded(61) yields 0 to 60, so noise is -30 to 30; the same offset goes to all three
            // channels, which shifts brightness rather than hue.
            const int noise = static_cast<int>(random.bounded(61)) - 30;
            const QColor c(row[x]);
            row[x] =
                qRgb(std::clamp(c.red() + noise, 0, 255), std::clamp(c.green() + noise, 0, 255),
                     std::clamp(c.blue() + noise, 0, 255));
        }
    }
    return image;
}

QImage jpegCopy(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT rather than ASSERT lets the function still return, possibly a null image, after a
    // failed encode.
    EXPECT_TRUE(image.save(&buffer, "JPG", quality));
    QImage copy;
    EXPECT_TRUE(copy.loadFromData(bytes, "JPG"));
    return copy;
}

QRectF pixelRect(double x, double y, double width, double height, QSize imageSize) {
    // The recognizer's y counts from the bottom, so the top edge is 1 - y - height: y 0.1 and
    // height 0.2 in a 100 px tall image give top 70 and height 20.
    return QRectF(x * imageSize.width(), (1 - y - height) * imageSize.height(),
                  width * imageSize.width(), height * imageSize.height());
}

}  // namespace pilo::testing
