/*
 * Backs queues with Qt thread pools. Each Queue owns one pool of one thread when serial or
 * kConcurrentWidth when concurrent, at a thread priority from its Qos. toMain posts through a
 * context's event loop, Group counts work under a mutex, and global hands out four concurrent
 * queues created on first use.
 */
#include "platform/dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <future>

namespace pilo::dispatch {

namespace {

QThread::Priority threadPriority(Qos qos) {
    switch (qos) {
        case Qos::userInitiated:
            return QThread::HighPriority;
        case Qos::standard:
            return QThread::NormalPriority;
        case Qos::utility:
            return QThread::LowPriority;
        case Qos::background:
            return QThread::LowestPriority;
    }
    // Reached only for a value outside the enum, since the switch covers every declared one.
    return QThread::NormalPriority;
}

// Blocking network waits run on concurrent queues, so they must not be capped at the core count.
constexpr int kConcurrentWidth = 64;

}  // namespace

void toMain(QObject* context, std::function<void()> fn) {
    if (context == nullptr) return;
    // Queued even on the context's own thread, so fn runs later from the event loop, never inside
    // the caller.
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void Group::enter() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void Group::leave() {
    std::lock_guard lock(mutex_);
    // Notifies under the lock only when the count reaches zero, so wait() cannot miss the change.
    if (--count_ == 0) idle_.notify_all();
}

void Group::wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return count_ == 0; });
}

Queue::Queue(QString label, Kind kind, Qos qos)
    : label_(std::move(label)), pool_(std::make_unique<QThreadPool>()) {
    pool_->setObjectName(label_);
    // A serial queue is a pool of one thread: QThreadPool runs equal-priority work in order.
    pool_->setMaxThreadCount(kind == Kind::serial ? 1 : kConcurrentWidth);
    pool_->setThreadPriority(threadPriority(qos));
    // Idle threads end after 30 seconds, so an unused pool holds none.
    pool_->setExpiryTimeout(30000);
}

Queue::~Queue() {
    pool_->waitForDone();
}

void Queue::async(std::function<void()> fn) {
    pool_->start(std::move(fn));
}

void Queue::sync(const std::function<void()>& fn) {
    std::promise<void> done;
    auto finished = done.get_future();
    // Captures by reference: fn and done stay on this frame until finished.get() returns after the
    // task ends, and get() rethrows any exception fn threw.
    pool_->start([&] {
        try {
            fn();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

void Queue::waitUntilIdle() {
    pool_->waitForDone();
}

Queue& global(Qos qos) {
    static Queue userInitiated(QStringLiteral("global.user-initiated"), Queue::Kind::concurrent,
                               Qos::userInitiated);
    static Queue standard(QStringLiteral("global.default"), Queue::Kind::concurrent, Qos::standard);
    static Queue utility(QStringLiteral("global.utility"), Queue::Kind::concurrent, Qos::utility);
    static Queue background(QStringLiteral("global.background"), Queue::Kind::concurrent,
                            Qos::background);
    switch (qos) {
        case Qos::userInitiated:
            return userInitiated;
        case Qos::standard:
            return standard;
        case Qos::utility:
            return utility;
        case Qos::background:
            return background;
    }
    return standard;
}

}  // namespace pilo::dispatch
