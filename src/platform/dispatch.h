#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class QThreadPool;

// Background work and the hop back to the main thread. Completions of asynchronous operations
// always run on the main thread; work that outlives its owner must hold it weakly.
namespace pilo::dispatch {

enum class Qos { userInitiated, standard, utility, background };

// Runs fn on the context's (main) thread through its event loop; dropped when the context is
// destroyed first. The caller must keep the context alive while it posts.
void toMain(QObject* context, std::function<void()> fn);

// fn bound to the context: called at once while the context lives, a no-op after it is gone.
// For completions that already arrive on the context's thread.
template <class Fn>
auto bound(QObject* context, Fn fn) {
    return [guard = QPointer<QObject>(context), fn = std::move(fn)](auto&&... arguments) {
        if (guard) fn(std::forward<decltype(arguments)>(arguments)...);
    };
}

// The same for a callback with a result: fallback once the context is gone.
template <class Result, class Fn>
auto bound(QObject* context, Result fallback, Fn fn) {
    return [guard = QPointer<QObject>(context), fallback = std::move(fallback),
            fn = std::move(fn)](auto&&... arguments) -> Result {
        if (!guard) return fallback;
        return fn(std::forward<decltype(arguments)>(arguments)...);
    };
}

// Counts work in flight, so that an owner can wait until everything it started has ended.
class Group {
  public:
    void enter();
    void leave();
    // Returns once every enter() has been matched by a leave().
    void wait();

  private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int count_ = 0;
};

class Queue {
  public:
    enum class Kind { serial, concurrent };

    Queue(QString label, Kind kind, Qos qos);
    // Waits for the work already queued.
    ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    const QString& label() const { return label_; }
    void async(std::function<void()> fn);
    // Runs fn on the queue and waits for it. Never call it from the same serial queue.
    void sync(const std::function<void()>& fn);
    // Waits until the work queued so far has run.
    void waitUntilIdle();

  private:
    QString label_;
    std::unique_ptr<QThreadPool> pool_;
};

// Process-wide concurrent queues by priority.
Queue& global(Qos qos);

}  // namespace pilo::dispatch
