#pragma once

#include <httplib.h>

#include <string>

namespace pilo::server {

// One line per request on stderr: time, method, path, status, latency, body sizes and, for
// translations, the engine. Never a body, a query, a header value or a key.
void installRequestLog(httplib::Server& server);

// Set by a route on its own thread, read when its request is logged.
void noteEngine(std::string engine, std::string detail = {});

}  // namespace pilo::server
