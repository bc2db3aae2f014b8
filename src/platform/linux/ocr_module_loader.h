#pragma once

#include "platform/text_recognizer.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace pilo {

// Where the recognition module and its resources are in a bundle.
struct OcrModuleLocation {
    QString modulePath;       // Contents/Frameworks/libpilo_ocr.so
    QString resourcesFolder;  // Contents/Resources
};

OcrModuleLocation ocrModuleInBundle(const QString& bundlePath);

// The engine choice the environment asks for: PILO_OCR_ENGINE ("tesseract", "ppocr"), or empty
// for the best one available.
QString ocrEngineChoiceFromEnvironment();

// The text recognizer the app hands out: loads libpilo_ocr.so and starts one engine on first
// use (on the caller's background queue), then keeps that engine for the life of the process.
// Recognitions run one at a time. A failure to load is reported to that caller and tried again
// on the next use.
class OcrModuleRecognizer final : public TextRecognizer {
  public:
    // locate is asked on first use, so that building the platform services stays cheap.
    explicit OcrModuleRecognizer(std::function<OcrModuleLocation()> locate,
                                 QString engineChoice = ocrEngineChoiceFromEnvironment());
    ~OcrModuleRecognizer() override;
    OcrModuleRecognizer(const OcrModuleRecognizer&) = delete;
    OcrModuleRecognizer& operator=(const OcrModuleRecognizer&) = delete;

    std::vector<RecognizedText> recognize(const QImage& image) override;

    // Loads the module and starts the engine unless that is done; throws GatewayError.
    void prepare();
    // "ppocr" or "tesseract" once an engine runs, else empty.
    QString engineName() const;

  private:
    void prepareLocked();

    std::function<OcrModuleLocation()> locate_;
    QString engineChoice_;
    mutable std::mutex mutex_;
    std::unique_ptr<TextRecognizer> engine_;
    QString engineName_;
};

}  // namespace pilo
