#pragma once

#include "server/service_state.h"

#include <httplib.h>

#include <filesystem>
#include <optional>

namespace pilo::server {

// GET /updates/<name>: the file <name> straight inside `releasesDir` (which must already be
// canonical), and nothing outside it; 404 for anything else. Fetches of "latest.json" are
// counted, so that tests can wait for an update check.
void registerReleaseRoutes(httplib::Server& server, ServiceState& state,
                           std::optional<std::filesystem::path> releasesDir);

}  // namespace pilo::server
