#include "platform/linux/ocr/pp_ocr_recognizer.h"

#include "platform/error.h"

namespace pilo {

// Until the PP-OCRv4 engine is in the module, every request falls back to Tesseract.
std::unique_ptr<TextRecognizer> makePpOcrRecognizer(const QString& modelsFolder) {
    throw Error(QStringLiteral("PiloOcr"), 1,
                QStringLiteral("PP-OCR 文字识别模型不可用：%1").arg(modelsFolder));
}

}  // namespace pilo
