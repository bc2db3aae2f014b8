/*
 * Registers test endpoints that read and change a shared ServiceState, which every handler
 * captures by reference, so the state must outlive the server. stats reports the counters, reset
 * clears them, revision replaces the cache revision from a JSON body, and last-request returns the
 * most recent translation request.
 */
#include "server/control_routes.h"

#include "server/json_reply.h"

#include <QJsonDocument>

namespace pilo::server {

void registerControlRoutes(httplib::Server& server, ServiceState& state) {
    server.Get("/_dev/stats", [&state](const httplib::Request&, httplib::Response& response) {
        replyJson(response, 200,
                  {{"translations", state.translations()},
                   {"aborted", state.aborted()},
                   {"received", state.received()},
                   {"manifest_requests", state.manifestRequests()},
                   {"translation_connections", state.translationConnections()}});
    });
    server.Post("/_dev/reset", [&state](const httplib::Request&, httplib::Response& response) {
        state.resetCounters();
        replyJson(response, 200, {});
    });
    server.Post(
        "/_dev/revision", [&state](const httplib::Request& request, httplib::Response& response) {
            // A body that is not JSON, or lacks a string "revision", gives a non-string value
            // here, so the request gets a 400 and the revision is left unchanged.
            const QJsonValue revision =
                QJsonDocument::fromJson(QByteArray::fromStdString(request.body))["revision"];
            if (!revision.isString()) {
                replyMessage(response, 400, QStringLiteral("请求格式不正确。"));
                return;
            }
            state.setRevision(revision.toString());
            // The reply echoes the accepted revision back as it was sent.
            replyJson(response, 200, {{"revision", revision}});
        });
    server.Get("/_dev/last-request",
               [&state](const httplib::Request&, httplib::Response& response) {
                   replyJson(response, 200, state.lastRequest());
               });
}

}  // namespace pilo::server
