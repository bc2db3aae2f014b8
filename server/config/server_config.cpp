/*
 * Turns a TOML file and PILO_* environment variables into a ServerConfig, checking every value the
 * same way whatever its source. One table maps each setting's file path and variable to a setter
 * that parses and validates text. asText turns file values into that text, while variables already
 * are text, and both pass through apply, which turns a setter's std::invalid_argument into a
 * ConfigError naming the source. loadConfig applies the file, then the variables so they win, then
 * fills the data folder and database defaults, demands the webhook URL and secret when that sender
 * is chosen, and requires and resolves the settings of each engine the chain names. configHelp
 * prints the same table for --help.
 */
#include "server/config/server_config.h"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace pilo::server {
namespace {

// What a key takes, checked the same way for the file and the environment.
using Setter = std::function<void(ServerConfig&, const std::string& value)>;

// One row per setting; an empty env string means the setting can only come from the file, and
// configHelp prints "-" in its place.
struct Key {
    const char* path;  // "section.name" in the file
    const char* env;   // the variable that wins over the file
    const char* help;
    Setter set;
};

// Setters signal bad text through std::invalid_argument; apply adds where the value came from and
// what it was.
[[noreturn]] void bad(const std::string& what) {
    throw std::invalid_argument(what);
}

// from_chars must consume the whole string, so "8s" and " 8" fail, and so does any number outside
// low..high; e.g. wholeNumber("70000", 0, 65535) fails the range check.
int wholeNumber(const std::string& value, int low, int high) {
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || number < low || number > high)
        bad("expected a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return number;
}

// Only a plain non-negative integer; "64M" fails because from_chars stops at the 'M' before the
// end.
long long byteCount(const std::string& value) {
    long long number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || number < 0)
        bad("expected a number of bytes");
    return number;
}

// Accepts the "true"/"false" that asText makes of TOML booleans, plus 1/0 and yes/no for
// variables; matching is case-sensitive, so "True" fails.
bool boolean(const std::string& value) {
    if (value == "true" || value == "1" || value == "yes") return true;
    if (value == "false" || value == "0" || value == "no") return false;
    bad("expected true or false");
}

// The empty check is needed because strtod on "" returns 0 with end already at the terminator.
// Written as a negated range so NaN, which fails every comparison, is rejected too. "0.5x" fails
// because end stops at the 'x'.
double temperature(const std::string& value) {
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !(number >= 0 && number <= 2)) bad("expected 0 to 2");
    return number;
}

// Only the scheme prefix is checked; the rest of the URL is kept as given.
std::string httpUrl(const std::string& value) {
    if (!value.starts_with("http://") && !value.starts_with("https://"))
        bad("expected an http:// or https:// URL");
    return value;
}

// Splits on commas and trims spaces and tabs from each piece; e.g. " openai , glossary" gives
// {"openai", "glossary"}. An empty piece, as in "openai,,glossary", fails as unknown engine "". An
// empty value yields no pieces and fails the at-least-one check.
std::vector<std::string> engineList(const std::string& value) {
    std::vector<std::string> engines;
    std::stringstream stream(value);
    std::string name;
    while (std::getline(stream, name, ',')) {
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        if (name != "openai" && name != "libretranslate" && name != "glossary")
            bad("unknown engine \"" + name + "\" (known: openai, libretranslate, glossary)");
        // A repeated engine is refused, so the chain never runs the same engine twice.
        if (std::find(engines.begin(), engines.end(), name) != engines.end())
            bad("engine \"" + name + "\" listed twice");
        engines.push_back(name);
    }
    if (engines.empty()) bad("expected at least one engine");
    return engines;
}

std::string smsSender(const std::string& value) {
    if (value != "log" && value != "webhook") bad("expected log or webhook");
    return value;
}

std::string databaseUrl(const std::string& value) {
    if (!value.starts_with("sqlite:") && !value.starts_with("postgresql://") &&
        !value.starts_with("postgres://"))
        bad("expected sqlite:PATH or postgresql://...");
    return value;
}

// Built once on first call as a function-local static and shared by file parsing, the variable
// pass and --help. Its order is the order of both the variable pass and the help listing, so a new
// setting needs only a row here.
const std::vector<Key>& keys() {
    static const std::vector<Key> table = {
        {"server.host", "PILO_HOST", "address to listen on",
         [](ServerConfig& c, const std::string& v) { c.host = v; }},
        {"server.port", "PILO_PORT", "port (0: any free one)",
         [](ServerConfig& c, const std::string& v) { c.port = wholeNumber(v, 0, 65535); }},
        {"server.cert", "PILO_CERT", "TLS certificate chain (PEM)",
         [](ServerConfig& c, const std::string& v) { c.cert = v; }},
        {"server.key", "PILO_KEY", "TLS private key (PEM)",
         [](ServerConfig& c, const std::string& v) { c.key = v; }},
        {"server.releases", "PILO_RELEASES", "folder served below /updates/",
         [](ServerConfig& c, const std::string& v) { c.releases = v; }},
        {"server.development", "PILO_DEVELOPMENT", "true: add the test routes (/_dev, /fault)",
         [](ServerConfig& c, const std::string& v) { c.development = boolean(v); }},
        {"server.shutdown_seconds", "PILO_SHUTDOWN_SECONDS", "time to finish requests on SIGTERM",
         [](ServerConfig& c, const std::string& v) { c.shutdownSeconds = wholeNumber(v, 0, 600); }},
        {"translation.engines", "PILO_ENGINES", "engines in order, e.g. openai,glossary",
         [](ServerConfig& c, const std::string& v) { c.engines = engineList(v); }},
        {"translation.revision", "PILO_REVISION", "cache revision instead of the engines' own",
         [](ServerConfig& c, const std::string& v) { c.revision = v; }},
        {"translation.chain_seconds", "PILO_CHAIN_SECONDS", "time for all engines of a request",
         [](ServerConfig& c, const std::string& v) { c.chainSeconds = wholeNumber(v, 1, 80); }},
        {"translation.max_upstream", "PILO_MAX_UPSTREAM", "translations upstream at once",
         [](ServerConfig& c, const std::string& v) { c.maxUpstream = wholeNumber(v, 1, 1024); }},
        {"translation.upstream_wait_seconds", "PILO_UPSTREAM_WAIT_SECONDS",
         "how long a request waits for a free upstream slot",
         [](ServerConfig& c, const std::string& v) {
             c.upstreamWaitSeconds = wholeNumber(v, 0, 60);
         }},
        {"translation.cache_bytes", "PILO_CACHE_BYTES", "answer cache size (0: none)",
         [](ServerConfig& c, const std::string& v) { c.cacheBytes = byteCount(v); }},
        {"translation.rate_per_minute", "PILO_RATE_PER_MINUTE", "requests per client (0: no limit)",
         [](ServerConfig& c, const std::string& v) {
             // Zero is allowed and stands for no limit, while rate_burst below starts at 1.
             c.ratePerMinute = wholeNumber(v, 0, 1000000);
         }},
        {"translation.rate_burst", "PILO_RATE_BURST", "requests a client may send at once",
         [](ServerConfig& c, const std::string& v) { c.rateBurst = wholeNumber(v, 1, 1000000); }},
        {"openai.base_url", "PILO_OPENAI_BASE_URL", "e.g. http://127.0.0.1:11434/v1",
         [](ServerConfig& c, const std::string& v) { c.openai.baseUrl = httpUrl(v); }},
        {"openai.model", "PILO_OPENAI_MODEL", "model name",
         [](ServerConfig& c, const std::string& v) { c.openai.model = v; }},
        {"openai.api_key_env", "", "variable holding the API key (default PILO_OPENAI_API_KEY)",
         [](ServerConfig& c, const std::string& v) { c.openai.apiKeyEnv = v; }},
        {"openai.api_key_file", "PILO_OPENAI_API_KEY_FILE", "file holding the API key",
         [](ServerConfig& c, const std::string& v) { c.openai.apiKeyFile = v; }},
        {"openai.temperature", "PILO_OPENAI_TEMPERATURE", "0 to 2",
         [](ServerConfig& c, const std::string& v) { c.openai.temperature = temperature(v); }},
        {"openai.timeout_seconds", "PILO_OPENAI_TIMEOUT_SECONDS", "per request",
         [](ServerConfig& c, const std::string& v) {
             // The chain passes each engine the smaller of this timeout and what is left of
             // chain_seconds, so a value above chain_seconds cannot lengthen a call.
             c.openai.timeoutSeconds = wholeNumber(v, 1, 80);
         }},
        {"openai.structured_output", "PILO_OPENAI_STRUCTURED_OUTPUT",
         "ask for a JSON schema in line mode",
         [](ServerConfig& c, const std::string& v) { c.openai.structuredOutput = boolean(v); }},
        {"openai.line_parallelism", "PILO_OPENAI_LINE_PARALLELISM",
         "requests at once when lines go one by one",
         [](ServerConfig& c, const std::string& v) {
             c.openai.lineParallelism = wholeNumber(v, 1, 32);
         }},
        {"libretranslate.url", "PILO_LIBRETRANSLATE_URL", "e.g. http://127.0.0.1:5000",
         [](ServerConfig& c, const std::string& v) { c.libretranslate.url = httpUrl(v); }},
        {"libretranslate.api_key_env", "",
         "variable holding the key (default PILO_LIBRETRANSLATE_API_KEY)",
         [](ServerConfig& c, const std::string& v) { c.libretranslate.apiKeyEnv = v; }},
        {"libretranslate.api_key_file", "PILO_LIBRETRANSLATE_API_KEY_FILE", "file holding the key",
         [](ServerConfig& c, const std::string& v) { c.libretranslate.apiKeyFile = v; }},
        {"libretranslate.chinese", "PILO_LIBRETRANSLATE_CHINESE", "code for Chinese: zh or zh-Hans",
         [](ServerConfig& c, const std::string& v) { c.libretranslate.chinese = v; }},
        {"server.data_dir", "PILO_DATA_DIR", "folder of the server's files (the SQLite database)",
         [](ServerConfig& c, const std::string& v) { c.accounts.dataDir = v; }},
        {"accounts.database_url", "PILO_DATABASE_URL",
         "sqlite:PATH (default: in the data folder) or postgresql://...",
         [](ServerConfig& c, const std::string& v) { c.accounts.databaseUrl = databaseUrl(v); }},
        {"accounts.code_interval_seconds", "PILO_CODE_INTERVAL_SECONDS",
         "least time between codes per phone and device (0: none)",
         [](ServerConfig& c, const std::string& v) {
             c.accounts.codeIntervalSeconds = wholeNumber(v, 0, 86400);
         }},
        {"accounts.codes_per_day", "PILO_CODES_PER_DAY",
         "codes per phone and device a day, 10x per address (0: no limit)",
         [](ServerConfig& c, const std::string& v) {
             c.accounts.codesPerDay = wholeNumber(v, 0, 100000);
         }},
        {"accounts.failed_logins_per_hour", "PILO_FAILED_LOGINS_PER_HOUR",
         "failed logins per device an hour, 10x per address (0: no limit)",
         [](ServerConfig& c, const std::string& v) {
             c.accounts.failedLoginsPerHour = wholeNumber(v, 0, 100000);
         }},
        {"sms.sender", "PILO_SMS_SENDER", "log (development) or webhook",
         [](ServerConfig& c, const std::string& v) { c.accounts.smsSender = smsSender(v); }},
        {"sms.webhook_url", "PILO_SMS_WEBHOOK_URL", "where codes are POSTed as JSON",
         [](ServerConfig& c, const std::string& v) { c.accounts.smsWebhookUrl = httpUrl(v); }},
        {"sms.webhook_timeout_seconds", "PILO_SMS_WEBHOOK_TIMEOUT_SECONDS", "per code sent",
         [](ServerConfig& c, const std::string& v) {
             c.accounts.smsWebhookTimeoutSeconds = wholeNumber(v, 1, 30);
         }},
        {"libretranslate.timeout_seconds", "PILO_LIBRETRANSLATE_TIMEOUT_SECONDS", "per request",
         [](ServerConfig& c, const std::string& v) {
             c.libretranslate.timeoutSeconds = wholeNumber(v, 1, 80);
         }},
    };
    return table;
}

// where is "FILE: section.name" for file values or the variable name for environment values, e.g.
// PILO_PORT: expected a whole number from 0 to 65535, got "http".
void apply(ServerConfig& config, const Key& key, const std::string& value,
           const std::string& where) {
    try {
        key.set(config, value);
    } catch (const std::invalid_argument& error) {
        throw ConfigError(where + ": " + error.what() + ", got \"" + value + "\"");
    }
}

// Scalars as text, a string array as a comma-separated list, so that the file and the
// environment share one check per key.
std::optional<std::string> asText(const toml::node& node) {
    if (auto text = node.value<std::string>(); text && node.is_string()) return *text;
    // Integers print in decimal, so port = 8443 and port = "8443" reach the setter as the same
    // text.
    if (node.is_integer()) return std::to_string(*node.value<int64_t>());
    if (node.is_floating_point()) {
        std::ostringstream out;
        // A stream with default precision prints six significant digits, e.g. 0.2 as "0.2", which
        // temperature reads back with strtod.
        out << *node.value<double>();
        return out.str();
    }
    if (node.is_boolean()) return *node.value<bool>() ? "true" : "false";
    // A string array is joined with commas, e.g. ["openai", "glossary"] becomes "openai,glossary"
    // for engineList; one non-string element makes the whole value unsupported.
    if (const toml::array* array = node.as_array()) {
        std::string joined;
        for (const toml::node& item : *array) {
            if (!item.is_string()) return std::nullopt;
            if (!joined.empty()) joined += ',';
            joined += *item.value<std::string>();
        }
        return joined;
    }
    // Other TOML types, such as dates and tables, have no text form and are reported as
    // unsupported.
    return std::nullopt;
}

ConfigError parseFailure(const std::string& file, const toml::parse_error& error) {
    std::ostringstream out;
    // The message has the form FILE:LINE: description, using the line where the faulty source
    // begins.
    out << file << ":" << error.source().begin.line << ": " << error.description();
    return ConfigError(out.str());
}

// Every top-level entry must be a table, so a bare port = 8443 outside a [server] section is
// refused. Each key is found by its "section.name" through a linear search of the key table.
void applyTable(ServerConfig& config, const toml::table& table, const std::string& file) {
    for (const auto& [section, content] : table) {
        const std::string sectionName(section.str());
        const toml::table* entries = content.as_table();
        if (!entries) throw ConfigError(file + ": " + sectionName + " must be a [section]");
        for (const auto& [name, value] : *entries) {
            const std::string path = sectionName + "." + std::string(name.str());
            // Secrets are refused by name with directions to where they belong, instead of falling
            // through to the generic unknown-key message.
            if (path == "sms.webhook_secret") {
                throw ConfigError(file + ": " + path +
                                  ": secrets do not belong in the configuration file; set "
                                  "PILO_SMS_WEBHOOK_SECRET in the environment");
            }
            if (path == "openai.api_key" || path == "libretranslate.api_key") {
                throw ConfigError(file + ": " + path +
                                  ": keys do not belong in the configuration file; put the key in "
                                  "an environment variable (" +
                                  sectionName + ".api_key_env) or a file (" + sectionName +
                                  ".api_key_file)");
            }
            const auto key = std::find_if(keys().begin(), keys().end(),
                                          [&path](const Key& k) { return path == k.path; });
            // Unknown keys are errors rather than ignored, so a misspelled key cannot silently
            // leave a default in place.
            if (key == keys().end()) throw ConfigError(file + ": unknown key " + path);
            const auto text = asText(value);
            if (!text) throw ConfigError(file + ": " + path + ": unsupported value type");
            apply(config, *key, *text, file + ": " + path);
        }
    }
}

// A parse_error is reported as FILE:LINE: description; any other std::exception from reading is
// reported with the file name only.
void readFile(ServerConfig& config, const std::string& file) {
    toml::table table;
    try {
        table = toml::parse_file(file);
    } catch (const toml::parse_error& error) {
        throw parseFailure(file, error);
    } catch (const std::exception& error) {
        throw ConfigError(file + ": " + error.what());
    }
    applyTable(config, table, file);
}

// Trailing spaces, tabs, CR and LF are stripped, so a key file ending in a newline yields the bare
// key; leading whitespace is kept. A file of only whitespace becomes empty and is refused.
std::string readSecret(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    if (!in) throw ConfigError(key + ": cannot read " + path);
    std::string secret((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    secret.erase(secret.find_last_not_of(" \t\r\n") + 1);
    if (secret.empty()) throw ConfigError(key + ": " + path + " is empty");
    return secret;
}

// A set, non-empty variable wins; an unset or empty one, or an empty variable name, falls through
// to the file. With neither, the key is left empty rather than treated as an error.
std::string resolveKey(const Environment& environment, const std::string& variable,
                       const std::string& file, const std::string& section) {
    if (!variable.empty()) {
        if (auto value = environment(variable); value && !value->empty()) return *value;
    }
    if (!file.empty()) return readSecret(file, section + ".api_key_file");
    return {};
}

bool uses(const ServerConfig& config, const std::string& engine) {
    return std::find(config.engines.begin(), config.engines.end(), engine) != config.engines.end();
}

// Tries XDG_DATA_HOME, then HOME's .local/share, and with neither set falls back to the relative
// "pilo-data", which is taken from the working directory.
std::string defaultDataDir(const Environment& environment) {
    if (auto data = environment("XDG_DATA_HOME"); data && !data->empty())
        return *data + "/pilo-server";
    if (auto home = environment("HOME"); home && !home->empty())
        return *home + "/.local/share/pilo-server";
    return "pilo-data";
}

// Defaults are filled in only where empty, and the database default is built after the data
// folder, so a data_dir of "/srv/pilo" gives "sqlite:/srv/pilo/accounts.sqlite3". Nothing below
// the sender test runs for the log sender.
void resolveAccounts(AccountConfig& accounts, const Environment& environment) {
    if (accounts.dataDir.empty()) accounts.dataDir = defaultDataDir(environment);
    if (accounts.databaseUrl.empty())
        accounts.databaseUrl = "sqlite:" + accounts.dataDir + "/accounts.sqlite3";
    if (accounts.smsSender != "webhook") return;
    if (accounts.smsWebhookUrl.empty())
        throw ConfigError(
            "sms.webhook_url (PILO_SMS_WEBHOOK_URL) is required for sms.sender webhook");
    // The secret comes only from the process variable; applyTable refuses it in the file, and it
    // has no row in the key table.
    accounts.smsWebhookSecret = environment("PILO_SMS_WEBHOOK_SECRET").value_or("");
    if (accounts.smsWebhookSecret.empty())
        throw ConfigError("PILO_SMS_WEBHOOK_SECRET is required for sms.sender webhook");
}

}  // namespace

// Returns nullopt for an unset variable and the text, possibly empty, for a set one; each caller
// decides what an empty value means.
Environment processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

// Only parse_error is caught because nothing is opened from disk; no variables, defaults or engine
// requirements are applied.
ServerConfig parseConfigText(std::string_view text, const std::string& name) {
    ServerConfig config;
    toml::table table;
    try {
        table = toml::parse(text, name);
    } catch (const toml::parse_error& error) {
        throw parseFailure(name, error);
    }
    applyTable(config, table, name);
    return config;
}

ServerConfig loadConfig(const std::optional<std::string>& file, const Environment& environment) {
    ServerConfig config;
    // The file goes first so that the variable pass below overrides it; engine requirements are
    // checked only after both, so a URL may come from either source.
    if (file) readFile(config, *file);
    for (const Key& key : keys()) {
        // Settings with an empty env string are file-only and are skipped in the variable pass.
        if (!*key.env) continue;
        if (auto value = environment(key.env)) apply(config, key, *value, key.env);
    }
    resolveAccounts(config.accounts, environment);
    // Settings of engines the chain does not name are not checked, so with engines = ["glossary"]
    // no URL, model or key is needed.
    if (uses(config, "openai")) {
        if (config.openai.baseUrl.empty())
            throw ConfigError(
                "openai.base_url (PILO_OPENAI_BASE_URL) is required for engine openai");
        if (config.openai.model.empty())
            throw ConfigError("openai.model (PILO_OPENAI_MODEL) is required for engine openai");
        config.openai.apiKey =
            resolveKey(environment, config.openai.apiKeyEnv, config.openai.apiKeyFile, "openai");
    }
    if (uses(config, "libretranslate")) {
        if (config.libretranslate.url.empty())
            throw ConfigError(
                "libretranslate.url (PILO_LIBRETRANSLATE_URL) is required for engine "
                "libretranslate");
        config.libretranslate.apiKey =
            resolveKey(environment, config.libretranslate.apiKeyEnv,
                       config.libretranslate.apiKeyFile, "libretranslate");
    }
    return config;
}

// Lays out three columns: the path padded to column 36, the variable or "-" padded to 72, then the
// help text. Resizing to at least one more than the current length keeps a space even when a path
// is longer than its column.
std::string configHelp() {
    std::string help;
    for (const Key& key : keys()) {
        std::string line = "  " + std::string(key.path);
        line.resize(std::max<size_t>(line.size() + 1, 36), ' ');
        line += *key.env ? key.env : "-";
        line.resize(std::max<size_t>(line.size() + 1, 72), ' ');
        help += line + key.help + "\n";
    }
    return help;
}

}  // namespace pilo::server
