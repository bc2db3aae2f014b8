#pragma once

// What crosses between the app and libpilo_ocr.so, the module that holds the recognition engines
// (and their large libraries) so that the app starts without loading them. The module is built
// from the same sources as the app, so a C++ object crosses; the version refuses a stale module.

#include <cstddef>

namespace pilo {
class TextRecognizer;
}

inline constexpr int kOcrModuleAbiVersion = 1;
inline constexpr char kOcrModuleEntryPoint[] = "pilo_ocr_create_recognizer";

struct PiloOcrRequest {
    int abiVersion;
    // UTF-8: the bundle's Contents/Resources, which holds the "ocr-models" folder.
    const char* resourcesFolder;
    // UTF-8: "" for the best engine available, or "tesseract" or "ppocr" to insist on one.
    const char* engine;
};

struct PiloOcrResult {
    // Owned by the caller (delete it while the module is loaded); null when no engine started.
    pilo::TextRecognizer* recognizer = nullptr;
    // The engine that started, "tesseract" or "ppocr".
    char engine[16] = {};
    // Why no engine started: UTF-8, the sentence to show the user.
    char error[1024] = {};
};

extern "C" {
using PiloOcrCreateRecognizer = void (*)(const PiloOcrRequest* request, PiloOcrResult* result);
}
