#pragma once

#include "platform/text_recognizer.h"

#include <QString>

#include <memory>

namespace pilo {

struct OcrEngine {
    std::unique_ptr<TextRecognizer> recognizer;
    QString name;  // "ppocr" or "tesseract"
};

// PP-OCRv4 with the models in resourcesFolder/ocr-models when they load, else Tesseract.
// choice "tesseract" or "ppocr" insists on that engine; "ppocr" then fails with the reason the
// models did not load. Throws Error when no engine can start or the choice is unknown.
OcrEngine makeOcrEngine(const QString& resourcesFolder, const QString& choice);

}  // namespace pilo
