#pragma once

#include "platform/geometry.h"

#include <QString>

#include <vector>

class QImage;

namespace pilo {

// One line of text found in an image: its box is normalised to the image (0…1, origin at the
// bottom-left corner, y up).
struct RecognizedText {
    QString text;
    Rect bounds;
};

// On-device text recognition. Called on background queues, one image at a time per engine.
class TextRecognizer {
  public:
    virtual ~TextRecognizer() = default;
    // Lines top to bottom; throws GatewayError when recognition fails.
    virtual std::vector<RecognizedText> recognize(const QImage& image) = 0;
};

}  // namespace pilo
