#pragma once

#include "platform/geometry.h"

#include <QColor>
#include <QString>

#include <vector>

class QImage;

namespace pilo {

class TextRecognizer;

// One recognised line of a screenshot, with the colours the overlay paints its translation in.
struct ScreenshotLine {
    QString text;  // never empty
    // Normalised to the image: 0…1, origin at the bottom-left corner, y up.
    Rect bounds;
    QColor background = Qt::white;
    QColor foreground = Qt::black;
};

// The lines of a cropped screenshot in the engine's order (top to bottom), one per line the
// engine found, empty ones dropped. Throws GatewayError when the pixels cannot be read or the
// engine fails. Runs on a background queue.
std::vector<ScreenshotLine> recognizeScreenshotLines(const QImage& image,
                                                     TextRecognizer& recognizer);

}  // namespace pilo
