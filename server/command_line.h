#pragma once

#include "server/config/server_config.h"

namespace pilo::server {

// Reads the command line, the configuration file (--config or PILO_SERVER_CONFIG) and the
// environment; flags win over both. Prints the usage and exits 0 for --help; prints the
// problem and exits 2 for a bad command line or configuration.
ServerConfig configFromCommandLine(int argc, char** argv, const Environment& environment);

// Prints "pilo-server: message" and exits with `code`.
[[noreturn]] void fail(const std::string& message, int code);

}  // namespace pilo::server
