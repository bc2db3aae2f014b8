/*
 * Steady-clock time, and a main-loop slice that runs a local Qt event loop until a timer quits it,
 * or only sleeps before any application object exists.
 */
#include "platform/clock.h"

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

}  // namespace pilo
