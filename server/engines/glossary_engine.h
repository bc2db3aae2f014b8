#pragma once

#include "server/engines/translation_engine.h"

namespace pilo::server {

// The built-in word list: deterministic, offline, for development and tests.
class GlossaryEngine final : public TranslationEngine {
  public:
    std::string name() const override { return "glossary"; }
    std::string revision() const override { return "glossary"; }
    EngineResult translate(const EngineRequest& request, std::chrono::milliseconds) override;
};

}  // namespace pilo::server
