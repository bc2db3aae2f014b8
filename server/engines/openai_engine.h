#pragma once

#include "server/engines/openai_text.h"
#include "server/engines/translation_engine.h"

#include <string>

namespace pilo::server {

struct OpenAiSettings {
    std::string baseUrl;  // up to and including "/v1"
    std::string apiKey;   // empty: no Authorization header (a local server)
    ChatSettings chat;
    int lineParallelism = 4;  // requests at once when lines go one by one
};

// Any OpenAI-compatible chat-completions endpoint: Ollama, llama.cpp, vLLM, hosted providers.
class OpenAiEngine final : public TranslationEngine {
  public:
    explicit OpenAiEngine(OpenAiSettings settings);
    std::string name() const override { return "openai"; }
    std::string revision() const override;
    EngineResult translate(const EngineRequest& request,
                           std::chrono::milliseconds timeout) override;

  private:
    EngineResult complete(const QJsonObject& body, std::chrono::milliseconds timeout) const;
    EngineResult translateOne(Direction direction, const QString& text,
                              std::chrono::milliseconds timeout) const;
    EngineResult translateEach(const EngineRequest& request,
                               std::chrono::milliseconds timeout) const;

    OpenAiSettings settings_;
};

}  // namespace pilo::server
