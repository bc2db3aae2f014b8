#pragma once

#include "platform/text_recognizer.h"

#include <memory>

namespace tesseract {
class TessBaseAPI;
}

namespace pilo {

// Tesseract 5 with the simplified Chinese model alone (it also reads Latin text, and adding the
// English model tips Chinese lines into Latin guesses), the image read as one block of lines.
class TesseractRecognizer final : public TextRecognizer {
  public:
    // Throws Error when the Chinese model cannot be loaded.
    TesseractRecognizer();
    ~TesseractRecognizer() override;

    std::vector<RecognizedText> recognize(const QImage& image) override;

  private:
    std::unique_ptr<tesseract::TessBaseAPI> api_;
};

}  // namespace pilo
