#pragma once

#include "server/account_book.h"
#include "server/service_state.h"

#include <httplib.h>

namespace pilo::server {

// The account endpoints under /fault/<kind>/notes-api/..., answering with the failure <kind>
// names, so that a client whose base URL is https://127.0.0.1:PORT/fault/<kind>/ meets it over
// real HTTPS:
//   slow/<ms>      the real answer, after <ms> of leading white space sent byte by byte
//   silent/<ms>    the real answer, after <ms> of sending nothing at all
//   size/<bytes>   the real answer padded to exactly <bytes>, status 200
//   html502, notjson, array, empty, json401 (no "message")
//   login/<change> the real login answer with one thing wrong (see kLoginChanges)
void registerAccountFaultRoutes(httplib::Server& server, AccountBook& book, ServiceState& state);

}  // namespace pilo::server
