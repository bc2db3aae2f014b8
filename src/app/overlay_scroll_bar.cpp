/*
 * Draws a fading, pill-shaped knob over the edge of a scroll area. A shared proxy style gives the
 * track geometry for both painting and mouse hits. Scrolling and the pointer entering the view or
 * the bar reveal the bar at full opacity. Leaving, releasing or scrolling restarts a single-shot
 * timer, whose timeout starts a 200 ms fade to zero unless the pointer is still in the view or on
 * the bar, or the knob is held. opacity_ follows the fade, and paintEvent draws nothing at zero.
 */
#include "app/overlay_scroll_bar.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace pilo {

namespace {

// However long the text, the knob stays at least this long to remain grabbable; subControlRect
// still clamps it to the track length.
constexpr int kMinimumKnobLength = 24;
constexpr std::chrono::milliseconds kDefaultHideDelay{900};
constexpr int kFadeMilliseconds = 200;

// Geometry for the bar: the whole strip is the track (no arrow buttons), and the scroll area
// lays the strip over its text instead of beside it. Mouse handling asks the same geometry, so
// the knob is grabbed where it is painted.
class OverlayScrollerStyle : public QProxyStyle {
  public:
    OverlayScrollerStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        switch (metric) {
            case PM_ScrollBarExtent:
            // Reporting the extent also as the overlap makes the scroll area lay the bar over its
            // viewport instead of beside it.
            case PM_ScrollView_ScrollBarOverlap:
                return OverlayScrollBar::kExtent;
            case PM_ScrollBarSliderMin:
                return kMinimumKnobLength;
            default:
                return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr) {
            return QProxyStyle::subControlRect(control, option, part, widget);
        }
        const QRect track = bar->rect;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int length = horizontal ? track.width() : track.height();
        // qint64 keeps the difference from overflowing when minimum and maximum lie at opposite
        // ends of the int range.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        int knob = length;
        if (range > 0) {
            // The knob is proportional to the visible page: a 200-pixel track with pageStep 100
            // and range 300 gives 200·100/400 = 50. With a range of 0 it fills the track, though
            // paintEvent then draws nothing.
            knob = int(qint64(length) * bar->pageStep / (range + bar->pageStep));
            knob = std::min(length, std::max(knob, kMinimumKnobLength));
        }
        // This maps the position into 0..length−knob; continuing the example, position 150 of
        // 0..300 gives 75, which leaves 75 pixels of add-page after the 50-pixel knob.
        const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                  length - knob, bar->upsideDown);
        const auto along = [&](int from, int size) {
            return horizontal ? QRect(track.x() + from, track.y(), size, track.height())
                              : QRect(track.x(), track.y() + from, track.width(), size);
        };
        switch (part) {
            case SC_ScrollBarGroove:
                return track;
            case SC_ScrollBarSlider:
                return along(start, knob);
            case SC_ScrollBarSubPage:
                return along(0, start);
            case SC_ScrollBarAddPage:
                return along(start + knob, length - start - knob);
            default:
                return {};
        }
    }
};

// One style for every overlay bar, owned by the application so that it outlives the bars.
QStyle* overlayScrollerStyle() {
    // QPointer notices if the style was destroyed, so a new one is made. Parenting it to the
    // application lets it outlive every bar that uses it.
    static QPointer<QStyle> style;
    if (style.isNull()) {
        style = new OverlayScrollerStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

}  // namespace

OverlayScrollBar::OverlayScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    setStyle(overlayScrollerStyle());
    // A single-shot timer restarted by each start means continued scrolling keeps postponing the
    // hide.
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(kDefaultHideDelay);
    connect(&hideTimer_, &QTimer::timeout, this, [this] { hideUnlessKept(); });
    fade_.setDuration(kFadeMilliseconds);
    fade_.setStartValue(1.0);
    fade_.setEndValue(0.0);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toReal();
        update();
    });
    // After a drag the countdown restarts; if the pointer is still on the bar, kept() stops the
    // hide when the timer fires.
    connect(this, &QScrollBar::sliderReleased, this, [this] { hideTimer_.start(); });
}

void OverlayScrollBar::setPointerInView(bool inside) {
    pointerInView_ = inside;
    if (inside) {
        reveal();
    } else {
        hideTimer_.start();
    }
}

void OverlayScrollBar::setHideDelay(std::chrono::milliseconds delay) {
    hideTimer_.setInterval(delay);
}

void OverlayScrollBar::reveal() {
    fade_.stop();
    revealed_ = true;
    opacity_ = 1;
    update();
}

bool OverlayScrollBar::kept() const {
    return pointerInView_ || pointerOnBar_ || isSliderDown();
}

void OverlayScrollBar::hideUnlessKept() {
    // Without the revealed_ check, a second timeout would restart the fade from full opacity and
    // make a hidden bar flash.
    if (!revealed_ || kept()) return;
    revealed_ = false;
    fade_.start();
}

void OverlayScrollBar::sliderChange(SliderChange change) {
    QScrollBar::sliderChange(change);
    // Only value changes reveal the bar; range changes, as when the text grows, leave it as it is.
    if (change == SliderValueChange) {
        reveal();
        hideTimer_.start();
    }
}

void OverlayScrollBar::enterEvent(QEnterEvent* event) {
    pointerOnBar_ = true;
    reveal();
    QScrollBar::enterEvent(event);
}

void OverlayScrollBar::leaveEvent(QEvent* event) {
    pointerOnBar_ = false;
    hideTimer_.start();
    QScrollBar::leaveEvent(event);
}

void OverlayScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    QScrollBar::mouseReleaseEvent(event);
    hideTimer_.start();
}

void OverlayScrollBar::paintEvent(QPaintEvent*) {
    // Nothing is drawn while fully faded or when there is nothing to scroll.
    if (opacity_ <= 0 || minimum() == maximum()) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect knob =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // Wider under the pointer, so that it is easy to grab.
    const qreal margin = 1;
    // The pill is 9 − 2 = 7 pixels thick under the pointer or while dragging, otherwise 5, and it
    // sits 1 pixel from the bar's far edge.
    const qreal thickness = pointerOnBar_ || isSliderDown() ? kKnobReach - 2 * margin : 5;
    const QRectF pill = orientation() == Qt::Vertical
                            ? QRectF(width() - margin - thickness, knob.top() + margin, thickness,
                                     knob.height() - 2 * margin)
                            : QRectF(knob.left() + margin, height() - margin - thickness,
                                     knob.width() - 2 * margin, thickness);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    painter.setPen(Qt::NoPen);
    // The knob is darker while held.
    painter.setBrush(QColor(0, 0, 0, isSliderDown() ? 140 : 100));
    painter.drawRoundedRect(pill, thickness / 2, thickness / 2);
}

}  // namespace pilo
