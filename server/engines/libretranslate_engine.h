#pragma once

#include "server/engines/translation_engine.h"

#include <string>

namespace pilo::server {

struct LibreTranslateSettings {
    std::string url;             // the server's root, e.g. http://127.0.0.1:5000
    std::string apiKey;          // empty: none sent
    std::string chinese = "zh";  // the server's code for Simplified Chinese ("zh" or "zh-Hans")
};

// LibreTranslate's POST /translate: "q" a string, or a list in line mode.
class LibreTranslateEngine final : public TranslationEngine {
  public:
    explicit LibreTranslateEngine(LibreTranslateSettings settings);
    std::string name() const override { return "libretranslate"; }
    std::string revision() const override { return "libretranslate"; }
    EngineResult translate(const EngineRequest& request,
                           std::chrono::milliseconds timeout) override;

  private:
    LibreTranslateSettings settings_;
};

}  // namespace pilo::server
