#pragma once

#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <chrono>

namespace pilo {

// A thin scroll bar without arrow buttons that lies over the edge of the text it scrolls and
// shows only while that text scrolls or the pointer is over it, then fades away.
class OverlayScrollBar : public QScrollBar {
  public:
    explicit OverlayScrollBar(QWidget* parent = nullptr);

    bool isRevealed() const { return revealed_; }
    // The view reports the pointer entering and leaving it.
    void setPointerInView(bool inside);
    // How long the bar stays once scrolling stopped and the pointer is elsewhere.
    void setHideDelay(std::chrono::milliseconds delay);

    // Width of the strip the bar takes over the text.
    static constexpr int kExtent = 10;
    // How far from its right edge the knob reaches when widest (under the pointer).
    static constexpr int kKnobReach = 9;

  protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void reveal();
    bool kept() const;
    void hideUnlessKept();

    QTimer hideTimer_;
    QVariantAnimation fade_;
    qreal opacity_ = 0;
    bool revealed_ = false;
    bool pointerInView_ = false;
    bool pointerOnBar_ = false;
};

}  // namespace pilo
