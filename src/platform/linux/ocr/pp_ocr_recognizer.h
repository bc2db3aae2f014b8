#pragma once

#include "platform/text_recognizer.h"

#include <QString>

#include <memory>

namespace pilo {

// The converted models' file names inside the models folder (written by the build).
namespace ppOcrFiles {
inline const QString kDetectionModel = QStringLiteral("ppocr-det.onnx");
inline const QString kRecognitionModel = QStringLiteral("ppocr-rec.onnx");
inline const QString kKeyList = QStringLiteral("ppocr-keys.txt");
}  // namespace ppOcrFiles

// PP-OCRv4 text detection and recognition on OpenCV DNN, with the converted models in
// modelsFolder (the bundle's Resources/ocr-models). Throws Error when the models are missing or
// cannot be loaded.
std::unique_ptr<TextRecognizer> makePpOcrRecognizer(const QString& modelsFolder);

}  // namespace pilo
