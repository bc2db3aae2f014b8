#pragma once

#include "server/engines/http_client.h"
#include "server/engines/translation_engine.h"

#include <optional>

namespace pilo::server {

// The engine failure an HTTP answer stands for, or nullopt for a 200. `detail` is the
// upstream's own error text, already free of the request's content.
std::optional<EngineError> upstreamError(const HttpAnswer& answer, const QString& detail);

}  // namespace pilo::server
