#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pilo::server {

struct OpenAiConfig {
    std::string baseUrl;
    std::string model;
    std::string apiKey;  // resolved from api_key_env or api_key_file; never from the file itself
    std::string apiKeyEnv = "PILO_OPENAI_API_KEY";
    std::string apiKeyFile;
    double temperature = 0.2;
    int timeoutSeconds = 30;
    bool structuredOutput = true;
    int lineParallelism = 4;
};

struct LibreTranslateConfig {
    std::string url;
    std::string apiKey;
    std::string apiKeyEnv = "PILO_LIBRETRANSLATE_API_KEY";
    std::string apiKeyFile;
    std::string chinese = "zh";
    int timeoutSeconds = 15;
};

struct AccountConfig {
    std::string dataDir;      // default: $XDG_DATA_HOME/pilo-server
    std::string databaseUrl;  // default: sqlite:<dataDir>/accounts.sqlite3
    std::string smsSender = "log";
    std::string smsWebhookUrl;
    std::string smsWebhookSecret;  // from PILO_SMS_WEBHOOK_SECRET only
    int smsWebhookTimeoutSeconds = 5;
    int codeIntervalSeconds = 60;
    int codesPerDay = 10;
    int failedLoginsPerHour = 10;
};

struct ServerConfig {
    std::string cert;
    std::string key;
    std::string host = "127.0.0.1";
    int port = 0;
    std::optional<std::filesystem::path> releases;
    std::optional<std::string> revision;  // replaces the engine chain's cache revision
    bool development = false;

    std::vector<std::string> engines = {"glossary"};
    OpenAiConfig openai;
    LibreTranslateConfig libretranslate;
    AccountConfig accounts;

    // Well below the app's 90 s wait, so that the app sees our message, not its own timeout.
    int chainSeconds = 60;
    int maxUpstream = 16;
    int upstreamWaitSeconds = 10;
    long long cacheBytes = 64LL * 1024 * 1024;
    int ratePerMinute = 120;  // per client; 0 turns the limit off
    int rateBurst = 60;
    int shutdownSeconds = 20;
};

// A configuration that cannot be used; the text names the key and where it came from.
class ConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using Environment = std::function<std::optional<std::string>(const std::string& name)>;
Environment processEnvironment();

// Defaults, then the TOML file (when given), then PILO_* variables; then checks the result and
// reads the API keys. Throws ConfigError.
ServerConfig loadConfig(const std::optional<std::string>& file, const Environment& environment);

// Defaults, then the keys of a configuration file's text, named `name` in errors; nothing else
// is read or checked. Throws ConfigError.
ServerConfig parseConfigText(std::string_view text, const std::string& name);

// Every key: its place in the file, its variable and what it takes, for --help.
std::string configHelp();

}  // namespace pilo::server
