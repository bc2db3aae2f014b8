#include "screenshot/screenshot_recognition.h"

#include "platform/text_recognizer.h"
#include "screenshot/screenshot_colors.h"
#include "screenshot/screenshot_pixels.h"

namespace pilo {

std::vector<ScreenshotLine> recognizeScreenshotLines(const QImage& image,
                                                     TextRecognizer& recognizer) {
    // Once per screenshot and before the engine runs, so an unreadable image costs no recognition.
    const ScreenshotPixels pixels = ScreenshotPixels::fromImage(image);
    std::vector<ScreenshotLine> lines;
    for (RecognizedText& found : recognizer.recognize(image)) {
        if (found.text.isEmpty()) continue;
        const ScreenshotColors colors = screenshotColors(pixels, found.bounds);
        lines.push_back(
            {std::move(found.text), found.bounds, colors.background, colors.foreground});
    }
    return lines;
}

}  // namespace pilo
