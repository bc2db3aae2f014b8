/*
 * Turns the configured engine names into engine objects in the same order, each paired with its
 * own timeout, and wraps them in a chain whose budget is chain_seconds. The API keys and URLs it
 * copies were already checked and resolved by loadConfig for every engine the list names.
 */
#include "server/engines/engine_factory.h"

#include "server/engines/glossary_engine.h"
#include "server/engines/libretranslate_engine.h"
#include "server/engines/openai_engine.h"

namespace pilo::server {

EngineChain makeEngineChain(const ServerConfig& config) {
    using std::chrono::seconds;
    std::vector<ChainEngine> engines;
    for (const std::string& name : config.engines) {
        if (name == "openai") {
            // The model name becomes a QString here because the engine settings are Qt-based while
            // the configuration uses std::string.
            OpenAiSettings settings{config.openai.baseUrl,
                                    config.openai.apiKey,
                                    {QString::fromStdString(config.openai.model),
                                     config.openai.temperature, config.openai.structuredOutput},
                                    config.openai.lineParallelism};
            engines.push_back({std::make_unique<OpenAiEngine>(std::move(settings)),
                               seconds(config.openai.timeoutSeconds)});
        } else if (name == "libretranslate") {
            LibreTranslateSettings settings{config.libretranslate.url, config.libretranslate.apiKey,
                                            config.libretranslate.chinese};
            engines.push_back({std::make_unique<LibreTranslateEngine>(std::move(settings)),
                               seconds(config.libretranslate.timeoutSeconds)});
        } else {
            engines.push_back({std::make_unique<GlossaryEngine>(), seconds(1)});
        }
    }
    // The budget caps the whole chain; each engine's own timeout only shortens its share of it.
    return EngineChain(std::move(engines), seconds(config.chainSeconds));
}

}  // namespace pilo::server
