#pragma once

#include "platform/text_recognizer.h"

#include <QString>

#include <memory>

namespace pilo {

// PP-OCRv4 text detection and recognition on OpenCV DNN, with the converted models in
// modelsFolder (the bundle's Resources/ocr-models). Throws Error when the models are missing or
// cannot be loaded.
std::unique_ptr<TextRecognizer> makePpOcrRecognizer(const QString& modelsFolder);

}  // namespace pilo
