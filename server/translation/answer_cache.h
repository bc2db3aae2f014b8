#pragma once

#include <QStringList>

#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace pilo::server {

// Answers already given, least recently used first out, bounded by an estimate of their bytes
// in memory. Shared by every request thread.
class AnswerCache {
  public:
    explicit AnswerCache(size_t maxBytes);

    std::optional<QStringList> find(const std::string& key);
    void store(const std::string& key, const QStringList& values);
    size_t bytes() const;
    size_t entries() const;

  private:
    struct Entry {
        std::string key;
        QStringList values;
        size_t bytes = 0;
    };
    mutable std::mutex lock_;
    size_t maxBytes_;
    size_t bytes_ = 0;
    std::list<Entry> order_;  // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace pilo::server
