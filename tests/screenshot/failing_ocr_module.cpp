// A recognition module whose engine starts and then fails the way a library can, with an
// exception that is none of ours (out of memory), to see what the user is shown.
#include "platform/linux/ocr/ocr_module_api.h"
#include "platform/text_recognizer.h"

#include <cstring>
#include <new>

namespace {

class OutOfMemoryRecognizer final : public pilo::TextRecognizer {
  public:
    std::vector<pilo::RecognizedText> recognize(const QImage&) override { throw std::bad_alloc(); }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void pilo_ocr_create_recognizer(
    const PiloOcrRequest*, PiloOcrResult* result) {
    result->recognizer = new OutOfMemoryRecognizer;
    std::strcpy(result->engine, "ppocr");
}
