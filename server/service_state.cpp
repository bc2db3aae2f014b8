/*
 * Holds the revision, the request counters, the set of client endpoints and the last request
 * behind one mutex, and every getter and setter locks it for just its own member. Values read
 * through separate getters are not one snapshot, since another thread may count in between.
 */
#include "server/service_state.h"

#include <utility>

namespace pilo::server {

ServiceState::ServiceState(QString revision) : revision_(std::move(revision)) {}

QString ServiceState::revision() const {
    std::lock_guard guard(lock_);
    return revision_;
}

void ServiceState::setRevision(const QString& revision) {
    std::lock_guard guard(lock_);
    revision_ = revision;
}

void ServiceState::countTranslation() {
    std::lock_guard guard(lock_);
    ++translations_;
}

void ServiceState::countAborted() {
    std::lock_guard guard(lock_);
    ++aborted_;
}

// Clears every counter and the endpoint set, but leaves the revision and the last recorded request
// as they were.
void ServiceState::resetCounters() {
    std::lock_guard guard(lock_);
    translations_ = 0;
    aborted_ = 0;
    received_ = 0;
    manifestRequests_ = 0;
    translationConnections_.clear();
}

void ServiceState::countReceived(const std::string& address, int port) {
    std::lock_guard guard(lock_);
    ++received_;
    // A set keeps each address and port pair once, so three requests over two connections give
    // received() 3 and translationConnections() 2.
    translationConnections_.emplace(address, port);
}

void ServiceState::countManifestRequest() {
    std::lock_guard guard(lock_);
    ++manifestRequests_;
}

int ServiceState::received() const {
    std::lock_guard guard(lock_);
    return received_;
}

int ServiceState::manifestRequests() const {
    std::lock_guard guard(lock_);
    return manifestRequests_;
}

int ServiceState::translationConnections() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(translationConnections_.size());
}

int ServiceState::translations() const {
    std::lock_guard guard(lock_);
    return translations_;
}

int ServiceState::aborted() const {
    std::lock_guard guard(lock_);
    return aborted_;
}

void ServiceState::recordRequest(const QJsonObject& request) {
    std::lock_guard guard(lock_);
    lastRequest_ = request;
}

QJsonObject ServiceState::lastRequest() const {
    std::lock_guard guard(lock_);
    return lastRequest_;
}

}  // namespace pilo::server
