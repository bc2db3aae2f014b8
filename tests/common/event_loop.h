#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <functional>

namespace pilo::test {

namespace detail {
// How often a waiting test looks at its condition. Between looks the event loop sleeps until
// something happens, so the program under test has the cores to itself.
inline constexpr int kPollIntervalMs = 10;

// Runs the main event loop until `done` answers true (asked at every look) or the deadline passes.
inline void runEventLoop(const QDeadlineTimer& deadline, const std::function<bool()>& done) {
    if (!QCoreApplication::instance()) {
        // Nothing can be delivered without an application: just look now and then.
        while (!done() && !deadline.hasExpired()) QThread::msleep(kPollIntervalMs);
        return;
    }
    QEventLoop loop;
    QTimer look;
    look.setInterval(kPollIntervalMs);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired()) loop.quit();
    });
    look.start();
    loop.exec();
}
}  // namespace detail

// Runs the main event loop until the condition holds or the timeout passes; answers the
// condition.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    if (condition()) return true;
    QDeadlineTimer deadline(timeoutMs);
    bool met = false;
    detail::runEventLoop(deadline, [&] { return met = condition(); });
    return met;
}

// Runs the event loop for the whole duration (to show that something does not happen).
inline void spinFor(int ms) {
    detail::runEventLoop(QDeadlineTimer(ms), [] { return false; });
}

}  // namespace pilo::test
