#pragma once

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

namespace pilo::test {

// The PostgreSQL server scripts/test.sh starts for the run: a URL of its maintenance database,
// from PILO_TEST_POSTGRES_URL; none when the variable is not set.
std::optional<std::string> testPostgresUrl();

// A database of its own for one test, created on the run's PostgreSQL server and dropped
// afterwards, so that tests running at once never see each other's accounts.
class TemporaryPostgresDatabase {
  public:
    explicit TemporaryPostgresDatabase(const std::string& serverUrl);
    ~TemporaryPostgresDatabase();
    TemporaryPostgresDatabase(const TemporaryPostgresDatabase&) = delete;
    TemporaryPostgresDatabase& operator=(const TemporaryPostgresDatabase&) = delete;

    const std::string& url() const { return url_; }

  private:
    std::string serverUrl_;
    std::string name_;
    std::string url_;
};

// An SQLite file in a temporary folder.
class TemporarySqliteDatabase {
  public:
    TemporarySqliteDatabase()
        : url_("sqlite:" + folder_.filePath("accounts.sqlite3").toStdString()) {}
    const std::string& url() const { return url_; }
    std::string path() const { return url_.substr(7); }

  private:
    QTemporaryDir folder_;
    std::string url_;
};

}  // namespace pilo::test
