/*
 * Reports steady-clock time and runs or schedules work on the Qt event loop. With no application
 * object it falls back to a plain sleep.
 */
#include "platform/linux/system_clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <thread>

namespace pilo {

Clock::TimePoint SystemClock::now() {
    return std::chrono::steady_clock::now();
}

void SystemClock::runMainLoop(std::chrono::milliseconds slice) {
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(slice);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(slice, &loop, &QEventLoop::quit);
    loop.exec();
}

ScheduledCall SystemClock::schedule(std::chrono::milliseconds after, std::function<void()> fn) {
    auto state = std::make_shared<ScheduledCall::State>();
    state->fn = std::move(fn);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Without an application object no timer is started, so the scheduled function is never
        // called.
        QTimer::singleShot(after, app, [state] { ScheduledCall::fire(state); });
    }
    return ScheduledCall(state);
}

}  // namespace pilo
