/*
 * Chooses the text recognition engine: PP-OCR first unless Tesseract is asked for, falling back to
 * Tesseract when PP-OCR's models fail to load and no engine was insisted on.
 */
#include "platform/linux/ocr/ocr_engine.h"

#include "platform/gateway_error.h"
#include "platform/linux/ocr/ocr_messages.h"
#include "platform/linux/ocr/pp_ocr_recognizer.h"
#include "platform/linux/ocr/tesseract_recognizer.h"

namespace pilo {

namespace {
const QString kPpOcr = QStringLiteral("ppocr");
const QString kTesseract = QStringLiteral("tesseract");
}  // namespace

OcrEngine makeOcrEngine(const QString& resourcesFolder, const QString& choice) {
    if (!choice.isEmpty() && choice != kPpOcr && choice != kTesseract) {
        throw GatewayError(
            QStringLiteral("未知的文字识别引擎“%1”（可用：ppocr、tesseract）。").arg(choice));
    }
    if (choice != kTesseract) {
        try {
            return {makePpOcrRecognizer(resourcesFolder + QStringLiteral("/ocr-models")), kPpOcr};
        } catch (const Error&) {
            // With an explicit ppocr choice, the model-loading error reaches the caller instead of
            // the fallback.
            if (choice == kPpOcr) throw;
        }
    }
    return {std::make_unique<TesseractRecognizer>(), kTesseract};
}

}  // namespace pilo
