#pragma once

#include "server/account_book.h"
#include "server/request_check.h"
#include "server/service_state.h"
#include "server/translation/translation_service.h"

#include <QJsonObject>

#include <httplib.h>

#include <optional>

namespace pilo::server {

// Path, headers and body of a request, as /_dev/last-request reports it.
QJsonObject describeRequest(const httplib::Request& request);

// Records the request for /_dev/last-request, then applies the token and body checks; when
// one fails the 401 or 400 answer is already in `response`.
std::optional<TranslationInput> admitTranslation(const httplib::Request& request,
                                                 httplib::Response& response, ServiceState& state);

// The success body: {"translation": ...} or {"lines": [...]}, plus "cache_revision".
QJsonObject answerObject(const TranslationOutput& output, const QString& revision);

// POST /zovizadud through the translation service; GET /healthz. A token of a live session
// makes its account the client; any other well-formed token is an anonymous client of its own.
void registerTranslationRoutes(httplib::Server& server, ServiceState& state,
                               TranslationService& service, AccountBook& accounts);

}  // namespace pilo::server
