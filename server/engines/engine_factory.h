#pragma once

#include "server/config/server_config.h"
#include "server/engines/engine_chain.h"

namespace pilo::server {

// The configured engines, in the configured order.
EngineChain makeEngineChain(const ServerConfig& config);

}  // namespace pilo::server
