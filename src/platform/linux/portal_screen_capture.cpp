#include "platform/linux/portal_screen_capture.h"

#include "platform/linux/desktop_image_split.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <utility>

namespace pilo {

// One display's request, shared by the thread that waits in capture() and the main thread that
// answers it.
struct PortalScreenCapture::Waiter {
    Rect displayRect;
    // Main thread only: the display's own limit.
    ScheduledCall limit;

    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    // The whole desktop and the capture-space rectangle it covers; null when there is none.
    QImage desktop;
    Rect bounds;

    void answer(QImage image, const Rect& covered) {
        {
            std::lock_guard lock(mutex);
            if (answered) return;
            answered = true;
            desktop = std::move(image);
            bounds = covered;
        }
        done.notify_all();
    }
};

// One screenshot and the displays it serves; main thread only.
struct PortalScreenCapture::Round {
    Rect bounds;
    std::vector<Rect> asked;
    std::vector<std::shared_ptr<Waiter>> waiting;
    bool answered = false;
    QImage desktop;
};

PortalScreenCapture::PortalScreenCapture(Layout layout, Clock& clock, Bus bus,
                                         std::chrono::milliseconds limit)
    : layout_(std::move(layout)), clock_(clock), bus_(std::move(bus)), limit_(limit) {}

PortalScreenCapture::~PortalScreenCapture() {
    std::vector<std::shared_ptr<Waiter>> outstanding;
    {
        std::lock_guard lock(waitersMutex_);
        for (const std::weak_ptr<Waiter>& entry : waiters_) {
            if (const auto waiter = entry.lock()) outstanding.push_back(waiter);
        }
        waiters_.clear();
    }
    // Nobody is left to answer them.
    for (const std::shared_ptr<Waiter>& waiter : outstanding) {
        waiter->limit.cancel();
        waiter->answer({}, {});
    }
}

QImage PortalScreenCapture::capture(const Rect& displayRect, double scale) {
    auto waiter = std::make_shared<Waiter>();
    waiter->displayRect = displayRect;
    {
        std::lock_guard lock(waitersMutex_);
        std::erase_if(waiters_, [](const std::weak_ptr<Waiter>& entry) { return entry.expired(); });
        waiters_.push_back(waiter);
    }
    if (QThread::currentThread() == thread()) {
        request(waiter);
        for (;;) {
            {
                std::lock_guard lock(waiter->mutex);
                if (waiter->answered) break;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    } else {
        QMetaObject::invokeMethod(
            this, [this, waiter] { request(waiter); }, Qt::QueuedConnection);
        std::unique_lock lock(waiter->mutex);
        waiter->done.wait(lock, [&] { return waiter->answered; });
    }
    std::lock_guard lock(waiter->mutex);
    if (waiter->desktop.isNull()) return {};
    return displayImageFromDesktop(waiter->desktop, waiter->bounds, displayRect, scale);
}

void PortalScreenCapture::request(const std::shared_ptr<Waiter>& waiter) {
    // A failed screenshot counts for the whole run too: the user is asked once, not per display.
    if (!round_ || std::find(round_->asked.begin(), round_->asked.end(), waiter->displayRect) !=
                       round_->asked.end()) {
        startRound();
    }
    Round& round = *round_;
    round.asked.push_back(waiter->displayRect);
    if (round.answered) {
        waiter->answer(round.desktop, round.bounds);
        return;
    }
    round.waiting.push_back(waiter);
    // The display's own limit starts with its own request, whenever the screenshot was asked.
    waiter->limit = clock_.schedule(
        limit_, [this, round = std::weak_ptr<Round>(round_), weak = std::weak_ptr<Waiter>(waiter)] {
            const std::shared_ptr<Waiter> waiter = weak.lock();
            if (!waiter) return;
            // Let go of the call here: the waiting thread may drop the waiter next.
            waiter->limit = ScheduledCall();
            if (const auto waited = round.lock()) std::erase(waited->waiting, waiter);
            setLastOutcome(PortalScreenshot::Outcome::timedOut);
            waiter->answer({}, {});
        });
}

void PortalScreenCapture::startRound() {
    round_ = std::make_shared<Round>();
    round_->bounds = desktopBounds(layout_());
    // The request holds its round until the portal answers, also when a newer round replaced it
    // meanwhile: the displays still waiting for it get its answer.
    new PortalScreenshotRequest(
        bus_(),
        [this, round = round_](PortalScreenshot shot) { roundAnswered(round, std::move(shot)); },
        this);
}

void PortalScreenCapture::roundAnswered(const std::shared_ptr<Round>& round,
                                        PortalScreenshot shot) {
    round->answered = true;
    round->desktop = std::move(shot.image);
    setLastOutcome(shot.outcome);
    for (const std::shared_ptr<Waiter>& waiter : std::exchange(round->waiting, {})) {
        waiter->limit.cancel();
        waiter->answer(round->desktop, round->bounds);
    }
}

void PortalScreenCapture::setLastOutcome(PortalScreenshot::Outcome outcome) {
    std::lock_guard lock(outcomeMutex_);
    lastOutcome_ = outcome;
}

PortalScreenshot::Outcome PortalScreenCapture::lastOutcome() const {
    std::lock_guard lock(outcomeMutex_);
    return lastOutcome_;
}

}  // namespace pilo
