#pragma once

#include <httplib.h>

#include <filesystem>
#include <optional>

namespace pilo::server {

// GET /updates/<name>: the file <name> straight inside `releasesDir` (which must already be
// canonical), and nothing outside it; 404 for anything else.
void registerReleaseRoutes(httplib::Server& server,
                           std::optional<std::filesystem::path> releasesDir);

}  // namespace pilo::server
