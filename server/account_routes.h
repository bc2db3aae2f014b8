#pragma once

#include "server/account_book.h"
#include "server/service_state.h"

#include <httplib.h>

#include <string_view>

namespace pilo::server {

// The request as /_dev/last-request reports it, with passwords and codes blanked.
QJsonObject describeAccountRequest(const httplib::Request& request);

// Runs one account request (path below "notes-api/") the way the real route does: records it
// for /_dev/last-request with its secrets blanked and answers it.
AccountReply answerAccountRequest(AccountBook& book, ServiceState& state,
                                  const httplib::Request& request, std::string_view path);

// POST /notes-api/auth/{sms/send, sms/login, password/login, logout}.
void registerAccountRoutes(httplib::Server& server, AccountBook& book, ServiceState& state);

// Development mode only: GET /_dev/sms/latest?phone=..., GET /_dev/account/sessions?phone=...,
// POST /_dev/clock.
void registerAccountDevelopmentRoutes(httplib::Server& server, AccountBook& book);

}  // namespace pilo::server
