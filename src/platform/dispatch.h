#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QThreadPool;

// Background work and the hop back to the main thread. Completions of asynchronous operations
// always run on the main thread; work that outlives its owner must hold it weakly.
namespace pilo::dispatch {

enum class Qos { userInitiated, standard, utility, background };

// Runs fn on the main thread's event loop; dropped when no application object exists.
void toMain(std::function<void()> fn);
// Runs fn on the main thread after the delay; callable from any thread.
void toMainAfter(std::chrono::milliseconds delay, std::function<void()> fn);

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
