#pragma once

#include "folding/fold_flight.h"
#include "folding/fold_transition_view.h"
#include "platform/clock.h"

#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace pilo {

class Screens;

// The transparent, click-through panel above other windows in which the fold is drawn: the
// window's picture flying into the handle, the dashed trail and the rings. Frames are drawn on
// the platform clock, so the flight can be stepped through in tests and screenshots.
class FoldTransitionPanel : public QWidget, public FoldTransitionView {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kFrameInterval{16};
    static constexpr double kCornerRadius = 10;

    // `window` is the window whose picture flies.
    FoldTransitionPanel(QWidget& window, const Screens& screens, Clock& clock);
    ~FoldTransitionPanel() override;

    bool takeWindowSnapshot() override;
    void play(const FoldFlight& flight) override;
    void tearDown() override;

    // The picture that flies: the window's own area as it renders itself (null when none was
    // taken).
    const QImage& image() const { return image_; }
    bool isPlaying() const { return flight_.has_value(); }
    // Seconds since the flight started, as the clock tells.
    double elapsed() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void scheduleFrame();

    QPointer<QWidget> window_;
    const Screens& screens_;
    Clock& clock_;
    QImage image_;
    // The window's own area on the screen when its picture was taken (native pixels).
    QRect windowArea_;
    // The frame's sides outside the window's own area, as parts of the frame's width and height.
    QMarginsF pictureInsets_;
    std::optional<FoldFlight> flight_;
    Clock::TimePoint start_;
    ScheduledCall frameCall_;
};

}  // namespace pilo
