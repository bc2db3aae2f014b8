#include "platform/linux/ocr_module_loader.h"

#include "platform/gateway_error.h"
#include "platform/linux/ocr/ocr_messages.h"
#include "platform/linux/ocr/ocr_module_api.h"

#include <QFile>

#include <dlfcn.h>

#include <exception>

namespace pilo {

OcrModuleLocation ocrModuleInBundle(const QString& bundlePath) {
    return {bundlePath + QStringLiteral("/Contents/Frameworks/libpilo_ocr.so"),
            bundlePath + QStringLiteral("/Contents/Resources")};
}

QString ocrEngineChoiceFromEnvironment() {
    return qEnvironmentVariable("PILO_OCR_ENGINE").trimmed();
}

OcrModuleRecognizer::OcrModuleRecognizer(std::function<OcrModuleLocation()> locate,
                                         QString engineChoice)
    : locate_(std::move(locate)), engineChoice_(std::move(engineChoice)) {}

// The engine's code lives in the module, which stays mapped (see prepareLocked).
OcrModuleRecognizer::~OcrModuleRecognizer() = default;

void OcrModuleRecognizer::prepare() {
    std::lock_guard lock(mutex_);
    prepareLocked();
}

QString OcrModuleRecognizer::engineName() const {
    std::lock_guard lock(mutex_);
    return engineName_;
}

void OcrModuleRecognizer::prepareLocked() {
    if (engine_) return;
    const OcrModuleLocation where = locate_();
    // OpenMP reads this once, when it loads: one thread is several times faster on two shared
    // cores than a team of them. Where Qt has loaded it already (through libb2) the engine keeps
    // its parallel regions inactive itself. Qt's environment lock guards the write.
    qputenv("OMP_THREAD_LIMIT", "1");
    // Never closed: the libraries the module brings (OpenMP, OpenCV) keep threads and
    // thread-local destructors whose code must stay mapped until the process ends. Opening it
    // again after a failure only counts up the same handle.
    void* module = dlopen(QFile::encodeName(where.modulePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) throw GatewayError(ocrMessages::kModuleMissing);
    const auto create =
        reinterpret_cast<PiloOcrCreateRecognizer>(dlsym(module, kOcrModuleEntryPoint));
    if (!create) throw GatewayError(ocrMessages::kModuleMissing);

    const QByteArray resources = where.resourcesFolder.toUtf8();
    const QByteArray choice = engineChoice_.toUtf8();
    const PiloOcrRequest request{kOcrModuleAbiVersion, resources.constData(), choice.constData()};
    PiloOcrResult result;
    create(&request, &result);
    if (!result.recognizer) {
        const QString message = QString::fromUtf8(result.error);
        throw GatewayError(message.isEmpty() ? ocrMessages::kEngineUnavailable : message);
    }
    engine_.reset(result.recognizer);
    engineName_ = QString::fromUtf8(result.engine);
}

std::vector<RecognizedText> OcrModuleRecognizer::recognize(const QImage& image) {
    std::lock_guard lock(mutex_);
    prepareLocked();
    try {
        return engine_->recognize(image);
    } catch (const std::exception& error) {
        // The module's own copy of the error types does not match ours; the message does. Only
        // our own sentences reach the user: out of memory or a library's complaint is a failed
        // recognition to them.
        const QString message = QString::fromUtf8(error.what());
        const bool ours = message == ocrMessages::kRecognitionFailed ||
                          message == ocrMessages::kEngineUnavailable ||
                          message == ocrMessages::kModuleMissing;
        throw GatewayError(ours ? message : ocrMessages::kRecognitionFailed);
    } catch (...) {
        throw GatewayError(ocrMessages::kRecognitionFailed);
    }
}

}  // namespace pilo
