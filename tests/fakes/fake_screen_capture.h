#pragma once

#include "platform/error.h"
#include "platform/screen_capture.h"

#include <QColor>
#include <QImage>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pilo::test {

// A one-way signal between capture threads: one capture opens it, another waits for it.
class Gate {
  public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // False when the gate stayed closed for the whole wait.
    bool waitOpen(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Screens whose pictures a test scripts: per display rectangle an image filled with a colour, a
// thrown error, no image, or no answer until the test lets go. Captures run on any thread.
class FakeScreenCapture final : public ScreenCapture {
  public:
    enum class Outcome { image, error, noImage, hang };
    struct Script {
        Rect displayRect;
        Outcome outcome = Outcome::image;
        QColor colour = Qt::gray;
        QString message = {};
        // Waited for before answering, so that a test can order the answers; a gate that never
        // opens ends the wait with an error naming the display.
        std::shared_ptr<Gate> after = {};
        // Opened once answered.
        std::shared_ptr<Gate> opens = {};
    };
    struct Call {
        Rect displayRect;
        double scale;
    };

    // Unscripted rectangles get a grey image.
    std::vector<Script> scripts;
    // The screen-recording permission: held already, and what asking for it answers.
    bool accessGranted = true;
    bool grantsOnRequest = false;
    int accessRequests = 0;

    bool preflightAccess() override { return accessGranted; }
    bool requestAccess() override {
        ++accessRequests;
        return grantsOnRequest;
    }

    // Waits for captures still running, which may be on threads the test no longer waits for.
    ~FakeScreenCapture() override {
        releaseHangs();
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return active_ == 0; });
    }

    QImage capture(const Rect& displayRect, double scale) override {
        const Active active(*this);
        Script script{displayRect};
        for (const Script& candidate : scripts) {
            if (candidate.displayRect == displayRect) script = candidate;
        }
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({displayRect, scale});
        }
        const auto answered = [&script] {
            if (script.opens) script.opens->open();
        };
        if (script.after && !script.after->waitOpen(std::chrono::seconds(20))) {
            answered();
            throw Error(QStringLiteral("FakeScreenCapture"), 1,
                        QStringLiteral("waited in vain for another display"));
        }
        switch (script.outcome) {
            case Outcome::image: {
                QImage image(static_cast<int>(std::lround(displayRect.width() * scale)),
                             static_cast<int>(std::lround(displayRect.height() * scale)),
                             QImage::Format_RGB32);
                image.fill(script.colour);
                answered();
                return image;
            }
            case Outcome::error:
                answered();
                throw Error(QStringLiteral("FakeScreenCapture"), 2, script.message);
            case Outcome::noImage:
                answered();
                return {};
            case Outcome::hang: {
                std::unique_lock lock(mutex_);
                released_.wait(lock, [this] { return hangsReleased_; });
                return {};
            }
        }
        return {};
    }

    // Lets every hanging capture end (without an image).
    void releaseHangs() {
        std::lock_guard lock(mutex_);
        hangsReleased_ = true;
        released_.notify_all();
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    class Active {
      public:
        explicit Active(FakeScreenCapture& owner) : owner_(owner) {
            std::lock_guard lock(owner_.mutex_);
            ++owner_.active_;
        }
        ~Active() {
            std::lock_guard lock(owner_.mutex_);
            --owner_.active_;
            owner_.released_.notify_all();
        }
        Active(const Active&) = delete;
        Active& operator=(const Active&) = delete;

      private:
        FakeScreenCapture& owner_;
    };

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool hangsReleased_ = false;
    int active_ = 0;
    std::vector<Call> calls_;
};

// Window frames a test sets directly, front-most first; records what it was asked.
class FakeWindowList final : public WindowList {
  public:
    std::vector<Rect> frames;
    struct Call {
        double primaryTop;
        std::vector<Rect> screens;
        std::vector<double> scales;
    };
    std::vector<Call> calls;

    std::vector<Rect> visibleWindowFrames(double primaryTop, const std::vector<Rect>& screens,
                                          const std::vector<double>& scales) override {
        calls.push_back({primaryTop, screens, scales});
        return frames;
    }
};

}  // namespace pilo::test
