#include "update/version_comparison.h"

namespace pilo {

namespace {

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The digit run starting at i, without leading zeros; i moves past it.
QStringView digitRun(const QString& text, qsizetype& i) {
    const qsizetype start = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    qsizetype first = start;
    while (first < i - 1 && text[first] == QLatin1Char('0')) ++first;
    return QStringView(text).sliced(first, i - first);
}

}  // namespace

int compareNumerically(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const QStringView left = digitRun(a, i);
            const QStringView right = digitRun(b, j);
            // Without leading zeros the longer run is the larger number.
            if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
            if (const int order = left.compare(right); order != 0) return order < 0 ? -1 : 1;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace pilo
