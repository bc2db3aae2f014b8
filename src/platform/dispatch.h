#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QThreadPool;

// Background work and the hop back to the main thread. Completions of asynchronous operations
// always run on the main thread; work that outlives its owner must hold it weakly.
namespace pilo::dispatch {

enum class Qos { userInitiated, standard, utility, background };

// Runs fn on the context's (main) thread through its event loop; dropped when the context is
// destroyed first. The caller must keep the context alive while it posts.
void toMain(QObject* context, std::function<void()> fn);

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
