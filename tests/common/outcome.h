/*
 * Captures what an asynchronous completion was handed, so a test can inspect it afterwards.
 * callback() yields a function that stores the latest result and counts calls, and text() renders
 * that result as one comparable string.
 */
#pragma once

#include "platform/error.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <type_traits>

namespace pilo::test {

// Records what an asynchronous completion received, and how often it was called.
template <class T>
struct Outcome {
    std::optional<Result<T>> result;
    int calls = 0;
    // The returned function captures this, so the Outcome must outlive every call to it.
    std::function<void(Result<T>)> callback() {
        return [this](Result<T> r) {
            result = r;
            ++calls;
        };
    }
    QString text() const {
        if (!result) return QStringLiteral("<none>");
        if (!result->ok()) return "error:" + result->error().localizedDescription();
        if constexpr (std::is_same_v<T, void>) {
            return QStringLiteral("ok");
        } else if constexpr (std::is_same_v<T, QString>) {
            return result->value();
        } else {
            // Any other T is joined with '|', so a two-item list a, b reads a|b.
            return result->value().join('|');
        }
    }
};

}  // namespace pilo::test
