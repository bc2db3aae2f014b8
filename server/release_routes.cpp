/*
 * Serves release files for GET /updates/<name>. The name must be a single path component. It is
 * resolved through symlinks and served only when the real file is a regular file directly inside
 * the folder. The whole file is read into the response body.
 */
#include "server/release_routes.h"

#include "server/json_reply.h"

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace pilo::server {
namespace {

// Rejects an empty name, ".", "..", and names containing '/', '\' or NUL. The explicit length 3
// keeps NUL in the search set.
bool isSingleComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The file to serve, resolved through any symlinks; nothing when it is not a regular file
// directly inside the folder.
std::optional<std::filesystem::path> resolve(const std::filesystem::path& folder,
                                             std::string_view name) {
    if (!isSingleComponent(name)) return std::nullopt;
    std::error_code error;
    const auto real = std::filesystem::canonical(folder / std::string(name), error);
    // canonical fails for a missing file. The exact parent comparison refuses symlinks that lead
    // out of the folder, which is why the folder must already be canonical.
    if (error || real.parent_path() != folder) return std::nullopt;
    if (!std::filesystem::is_regular_file(real, error)) return std::nullopt;
    return real;
}

}  // namespace

void registerReleaseRoutes(httplib::Server& server, ServiceState& state,
                           std::optional<std::filesystem::path> releasesDir) {
    server.Get(R"(/updates/(.*))", [&state, folder = std::move(releasesDir)](
                                       const httplib::Request& request,
                                       httplib::Response& response) {
        const std::string name = request.matches[1].str();
        // Counted before the lookup, so a fetch that ends in 404 still counts.
        if (name == "latest.json") state.countManifestRequest();
        const auto file = folder ? resolve(*folder, name) : std::nullopt;
        std::ifstream in;
        if (file) in.open(*file, std::ios::binary);
        if (!in.is_open()) {
            replyMessage(response, 404, QStringLiteral("not found"));
            return;
        }
        response.status = 200;
        // The whole file is held in memory for the reply.
        response.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        response.set_header("Content-Type", name.ends_with(".json") ? "application/json"
                                                                    : "application/octet-stream");
    });
}

}  // namespace pilo::server
