// pilo-server's configuration file: every text is a configuration or a ConfigError naming the
// problem, and an accepted one holds only values its keys allow.
#include "server/config/server_config.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const pilo::server::ServerConfig config =
            pilo::server::parseConfigText(text, "pilo-server.toml");
        if (config.port < 0 || config.port > 65535 || config.engines.empty() ||
            config.chainSeconds < 1 || config.chainSeconds > 80 || config.cacheBytes < 0 ||
            !(config.openai.temperature >= 0 && config.openai.temperature <= 2))
            __builtin_trap();
    } catch (const pilo::server::ConfigError& error) {
        if (std::string_view(error.what()).empty()) __builtin_trap();
    }
    return 0;
}
