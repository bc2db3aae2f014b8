/*
 * Keeps answers in a list ordered by use, plus a map from each key to its list node. find moves a
 * hit to the front, and store evicts from the back until the estimated total fits maxBytes_. Both
 * run under one mutex.
 */
#include "server/translation/answer_cache.h"

namespace pilo::server {
namespace {

// Key twice (list and index), UTF-16 values and the nodes' bookkeeping.
size_t estimate(const std::string& key, const QStringList& values) {
    // For example, a 40-byte key with one 10-character value estimates 80 + 128 + 20 + 32 = 260
    // bytes.
    size_t bytes = 2 * key.size() + 128;
    for (const QString& value : values) bytes += size_t(value.size()) * 2 + 32;
    return bytes;
}

}  // namespace

AnswerCache::AnswerCache(size_t maxBytes) : maxBytes_(maxBytes) {}

std::optional<QStringList> AnswerCache::find(const std::string& key) {
    std::lock_guard guard(lock_);
    const auto found = index_.find(key);
    if (found == index_.end()) return std::nullopt;
    // splice relinks the node in place, so the iterator kept in index_ stays valid.
    order_.splice(order_.begin(), order_, found->second);
    return found->second->values;
}

void AnswerCache::store(const std::string& key, const QStringList& values) {
    const size_t size = estimate(key, values);
    std::lock_guard guard(lock_);
    // An entry larger than the whole budget is not stored, and any older entry under the key is
    // left as it is. With maxBytes_ 0 nothing is ever stored.
    if (size > maxBytes_) return;
    // Removing the old entry first keeps its bytes out of the eviction sum.
    if (const auto found = index_.find(key); found != index_.end()) {
        bytes_ -= found->second->bytes;
        order_.erase(found->second);
        index_.erase(found);
    }
    while (bytes_ + size > maxBytes_ && !order_.empty()) {
        bytes_ -= order_.back().bytes;
        index_.erase(order_.back().key);
        order_.pop_back();
    }
    order_.push_front(Entry{key, values, size});
    index_.emplace(key, order_.begin());
    bytes_ += size;
}

size_t AnswerCache::bytes() const {
    std::lock_guard guard(lock_);
    return bytes_;
}

size_t AnswerCache::entries() const {
    std::lock_guard guard(lock_);
    return order_.size();
}

}  // namespace pilo::server
