#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <utility>
#include <variant>

namespace pilo {

// A failure that may reach the user: its description is already the text to show.
class Error : public std::exception {
  public:
    Error(QString domain, int code, QString description);

    const QString& domain() const { return domain_; }
    int code() const { return code_; }
    const QString& localizedDescription() const { return description_; }
    const char* what() const noexcept override { return utf8_.constData(); }

  private:
    QString domain_;
    int code_;
    QString description_;
    QByteArray utf8_;
};

// A platform file operation that failed; the description names the path and the reason.
Error fileError(const QString& operation, const QString& path, int errnoValue);

// The value of an asynchronous operation, or the error it failed with.
template <class T>
class Result {
  public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    const T& value() const { return std::get<0>(v_); }
    const Error& error() const { return std::get<1>(v_); }

  private:
    std::variant<T, Error> v_;
};

template <>
class Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    const Error& error() const { return *error_; }

  private:
    std::optional<Error> error_;
};

}  // namespace pilo
