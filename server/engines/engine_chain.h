#pragma once

#include "server/engines/translation_engine.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace pilo::server {

struct ChainEngine {
    std::unique_ptr<TranslationEngine> engine;
    std::chrono::milliseconds timeout;
};

struct ChainAnswer {
    EngineResult result;
    std::string engine;    // the one that answered, or the last one tried
    bool primary = false;  // answered by the first engine
};

// Engines in the configured order: the first that answers wins; a failure or a timeout moves
// on to the next while the whole chain's time allows.
class EngineChain {
  public:
    EngineChain(std::vector<ChainEngine> engines, std::chrono::milliseconds budget);

    ChainAnswer translate(const EngineRequest& request) const;
    // Names every engine and model in order, e.g. "openai:qwen2.5:7b+glossary".
    std::string revision() const;
    std::vector<std::string> names() const;

  private:
    std::vector<ChainEngine> engines_;
    std::chrono::milliseconds budget_;
};

}  // namespace pilo::server
