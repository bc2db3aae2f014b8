/*
 * Builds the server configuration from argv, an optional configuration file and the environment,
 * and ends the process through fail on any problem. The command line is scanned first: it picks up
 * --config and collects the value flags without applying them, because loadConfig must run before
 * they can override what the file and variables set. After loading, --development and the
 * collected flags are written over the result. The releases folder is then made canonical, and
 * cert and key are checked last so that any source may supply them.
 */
#include "server/command_line.h"

#include <cstdlib>
#include <iostream>
#include <string_view>

namespace pilo::server {
namespace {

constexpr const char* kUsage =
    "usage: pilo-server [--config FILE] [--cert FILE] [--key FILE] [--port N] [--host ADDRESS]\n"
    "                   [--revision TEXT] [--releases DIR] [--development]\n";

}  // namespace

void fail(const std::string& message, int code) {
    std::cerr << "pilo-server: " << message << "\n";
    // Exit code 2 marks a usage problem, so only then is the usage text appended; other codes
    // print just the message.
    if (code == 2) std::cerr << kUsage;
    std::exit(code);
}

ServerConfig configFromCommandLine(int argc, char** argv, const Environment& environment) {
    std::optional<std::string> file = environment("PILO_SERVER_CONFIG");
    // An empty PILO_SERVER_CONFIG counts as unset, so no file is read instead of trying to open an
    // empty path.
    if (file && file->empty()) file.reset();
    std::vector<std::pair<std::string, std::string>> flags;
    bool development = false;
    // Every flag except --help and --development consumes the next argument as its value; e.g.
    // "--port 8443" takes two entries and i moves past both.
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag == "--help") {
            std::cout << kUsage
                      << "\nEvery setting can also come from the configuration file (TOML) or an "
                         "environment variable, which wins over the file:\n"
                      << configHelp()
                      << "  The OpenAI-compatible API key comes from PILO_OPENAI_API_KEY (or the "
                         "variable openai.api_key_env names)\n  or the file openai.api_key_file; "
                         "LibreTranslate's from PILO_LIBRETRANSLATE_API_KEY likewise.\n  The SMS "
                         "webhook's secret comes only from PILO_SMS_WEBHOOK_SECRET.\n";
            std::exit(0);
        }
        if (flag == "--development") {
            development = true;
            continue;
        }
        // A value flag given last, such as a lone "--cert", has nothing to consume and fails with
        // code 2 before argv[++i] would read past the arguments.
        if (i + 1 >= argc) fail("missing value for " + std::string(flag), 2);
        const std::string value = argv[++i];
        if (flag == "--config") {
            file = value;
        } else if (flag == "--cert" || flag == "--key" || flag == "--host" || flag == "--port" ||
                   flag == "--revision" || flag == "--releases") {
            // Stored without the leading "--" so the loop below can match "host", "port" and so
            // on; applying them only after loadConfig is what makes flags win.
            flags.emplace_back(flag.substr(2), value);
        } else {
            fail("unknown argument: " + std::string(flag), 2);
        }
    }

    ServerConfig config;
    try {
        config = loadConfig(file, environment);
    } catch (const ConfigError& error) {
        fail(std::string("bad configuration: ") + error.what(), 2);
    }
    // The flag can only turn development on; a true from the file or environment is never turned
    // off here.
    if (development) config.development = true;
    for (const auto& [name, value] : flags) {
        if (name == "cert") config.cert = value;
        if (name == "key") config.key = value;
        if (name == "host") config.host = value;
        if (name == "revision") config.revision = value;
        if (name == "releases") config.releases = value;
        if (name == "port") {
            std::size_t used = 0;
            int port = -1;
            try {
                // stoi throws on text that is not a number or overflows int; the empty catch
                // leaves used at 0 and port at -1, so the check below rejects it. used != size
                // also rejects trailing text such as "80x".
                port = std::stoi(value, &used);
            } catch (const std::exception&) {
            }
            if (used != value.size() || port < 0 || port > 65535) fail("bad port: " + value, 2);
            config.port = port;
        }
    }
    if (config.releases) {
        std::error_code error;
        // canonical fails on a missing path and resolves relative parts and links, so a valid
        // releases setting is stored as an absolute folder path.
        auto folder = std::filesystem::canonical(*config.releases, error);
        if (error || !std::filesystem::is_directory(folder))
            fail("not a folder: " + config.releases->string(), 2);
        config.releases = folder;
    }
    // Checked only after all sources are merged, so cert and key may come from the file, a
    // variable or a flag.
    if (config.cert.empty() || config.key.empty()) fail("--cert and --key are required", 2);
    return config;
}

}  // namespace pilo::server
