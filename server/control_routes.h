#pragma once

#include "server/service_state.h"

#include <httplib.h>

namespace pilo::server {

// /_dev/...: counters, the cache revision and the last translation request, for tests.
void registerControlRoutes(httplib::Server& server, ServiceState& state);

}  // namespace pilo::server
