// The module's one exported symbol. Nothing may be thrown across it: every failure becomes the
// message in the result.
#include "platform/error.h"
#include "platform/linux/ocr/ocr_engine.h"
#include "platform/linux/ocr/ocr_messages.h"
#include "platform/linux/ocr/ocr_module_api.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <type_traits>

namespace {

// Copies text into a fixed C buffer, always NUL-terminated; a text that is too long is cut so that
// no multi-byte UTF-8 character is split.
template <std::size_t N>
void copyText(char (&target)[N], const QByteArray& text) {
    // Cut at a character boundary, so a long message stays valid UTF-8.
    qsizetype length = std::min<qsizetype>(text.size(), qsizetype(N) - 1);
    while (length > 0 && length < text.size() && (uchar(text[length]) & 0xC0) == 0x80) --length;
    // E.g. with a 16-byte buffer and a three-byte character at bytes 14–16, length steps back from
    // 15 to 14, so the character is left out whole.
    std::memcpy(target, text.constData(), std::size_t(length));
    target[length] = '\0';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void pilo_ocr_create_recognizer(
    const PiloOcrRequest* request, PiloOcrResult* result) {
    // Checks at compile time that the function matches the pointer type the app looks it up as.
    static_assert(std::is_same_v<decltype(&pilo_ocr_create_recognizer), PiloOcrCreateRecognizer>);
    if (!result) return;
    result->recognizer = nullptr;
    // A missing request or another ABI version leaves the recognizer null and reports the module
    // as missing.
    if (!request || request->abiVersion != kOcrModuleAbiVersion) {
        copyText(result->error, pilo::ocrMessages::kModuleMissing.toUtf8());
        return;
    }
    try {
        pilo::OcrEngine engine = pilo::makeOcrEngine(
            QString::fromUtf8(request->resourcesFolder ? request->resourcesFolder : ""),
            QString::fromUtf8(request->engine ? request->engine : ""));
        copyText(result->engine, engine.name.toUtf8());
        result->recognizer = engine.recognizer.release();
    } catch (const pilo::Error& error) {
        copyText(result->error, error.localizedDescription().toUtf8());
    } catch (const std::exception&) {
        copyText(result->error, pilo::ocrMessages::kEngineUnavailable.toUtf8());
    }
}
