/*
 * Maps each text through the word-list translation for the request's direction, giving one answer
 * per text, in order.
 */
#include "server/engines/glossary_engine.h"

namespace pilo::server {

EngineResult GlossaryEngine::translate(const EngineRequest& request, std::chrono::milliseconds) {
    QStringList out;
    out.reserve(request.texts.size());
    for (const QString& text : request.texts)
        out.append(pilo::server::translate(text, request.direction));
    return out;
}

}  // namespace pilo::server
