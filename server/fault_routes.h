#pragma once

#include "server/service_state.h"

#include <httplib.h>

namespace pilo::server {

// The translation route under /fault/<kind>/, answering with the failure <kind> names, so that
// a client pointed at https://127.0.0.1:PORT/fault/<kind>/ meets it over real HTTPS. Also
// GET /fault/bigdownload/<anything>, an endless-looking download.
void registerFaultRoutes(httplib::Server& server, ServiceState& state);

}  // namespace pilo::server
