/*
 * Draws the fold in a frameless, click-through, always-on-top window. takeWindowSnapshot captures
 * the picture and its on-screen area. play sizes the panel to the flight, records where the
 * picture sits in the starting frame and starts a 16 ms timer. Each paint asks the flight for the
 * frame at the clock's current time, so only the start time is kept. tearDown stops the timer and
 * hides the panel.
 */
#include "folding/fold_transition_panel.h"

#include "platform/screens.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pilo {

namespace {

const QColor kTrailColor = QColor::fromRgbF(0.86f, 0.48f, 0.27f);
const QColor kRingFill = QColor::fromRgbF(1.0f, 0.78f, 0.61f, 0.12f);

}  // namespace

FoldTransitionPanel::FoldTransitionPanel(QWidget& window, const Screens& screens, Clock& clock)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput),
      window_(&window),
      screens_(screens),
      clock_(clock) {
    setWindowTitle(QStringLiteral("墨舟"));
    // A translucent background keeps cleared areas see-through, and with the input flags the panel
    // takes neither clicks nor focus.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

FoldTransitionPanel::~FoldTransitionPanel() = default;

bool FoldTransitionPanel::takeWindowSnapshot() {
    // The image is cleared first, so a hidden or destroyed window leaves it null and paint skips
    // the picture; window_ reads null once the widget is gone.
    image_ = QImage();
    if (!window_ || !window_->isVisible()) return false;
    // The window as it renders itself: a tooltip or a window kept on top that stands over it on
    // the screen stays out of the picture. The title bar is the window manager's and is left out.
    image_ = window_->grab().toImage();
    windowArea_ = window_->geometry();
    return !image_.isNull();
}

void FoldTransitionPanel::play(const FoldFlight& flight) {
    flight_ = flight;
    start_ = clock_.now();
    // Where the window's own area lies in the frame the picture starts from, as parts of the
    // frame's size, so that it keeps its place in the frame as the frame shrinks.
    const Rect& panel = flight.panelFrame();
    const Rect& local = flight.from();
    const QRectF from = screens_.toNative(Rect(
        panel.minX() + local.minX(), panel.minY() + local.minY(), local.width(), local.height()));
    const QRectF area = windowArea_;
    // Each inset is capped at half the frame so opposite sides cannot cross, and a zero-size frame
    // gives 0. An area 10 px inside a 500 px frame gives 0.02.
    const auto part = [](double inset, double whole) {
        return whole > 0 ? std::clamp(inset / whole, 0.0, 0.5) : 0.0;
    };
    pictureInsets_ = QMarginsF(part(area.left() - from.left(), from.width()),
                               part(area.top() - from.top(), from.height()),
                               part(from.right() - area.right(), from.width()),
                               part(from.bottom() - area.bottom(), from.height()));
    setGeometry(screens_.toNative(flight.panelFrame()));
    show();
    raise();
    // Paints at once, so the first frame does not wait for the timer.
    repaint();
    scheduleFrame();
}

void FoldTransitionPanel::tearDown() {
    // Resetting the flight makes any later paint draw nothing.
    frameCall_.cancel();
    flight_.reset();
    hide();
}

double FoldTransitionPanel::elapsed() const {
    return std::chrono::duration<double>(clock_.now() - start_).count();
}

void FoldTransitionPanel::scheduleFrame() {
    // Repaints each tick until 1.3 seconds pass; the second ring ends by 1.25, so the last paint
    // shows everything faded. The panel stays up until tearDown.
    frameCall_ = clock_.schedule(kFrameInterval, [this] {
        update();
        if (elapsed() < FoldFlight::kTrailSeconds) scheduleFrame();
    });
}

void FoldTransitionPanel::paintEvent(QPaintEvent* /*event*/) {
    if (!flight_) return;
    const FoldFlight& flight = *flight_;
    const FoldFlight::Frame frame = flight.frameAt(elapsed());
    const double height = flight.panelFrame().height();
    // The flight's coordinates have y upward from the panel's bottom.
    const auto toWidget = [height](Point p) { return QPointF(p.x, height - p.y); };

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Source mode overwrites the buffer with transparency, so nothing from the previous frame
    // remains.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPainterPath content;
    content.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.setClipPath(content);

    if (frame.trailOpacity > 0) {
        QPainterPath trail(toWidget(flight.source()));
        trail.quadTo(toWidget(flight.trailControlPoint()), toWidget(flight.destination()));
        QPen pen(kTrailColor, 2);
        // Dashes are counted in pen widths: 4 on, 6 off.
        pen.setDashPattern({2, 3});
        painter.setOpacity(frame.trailOpacity);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(trail);
    }

    if (frame.pictureOpacity > 0 && !image_.isNull()) {
        const Rect& r = frame.picture;
        const QRectF target =
            QRectF(r.minX(), height - r.maxY(), r.width(), r.height())
                .marginsRemoved(QMarginsF(
                    pictureInsets_.left() * r.width(), pictureInsets_.top() * r.height(),
                    pictureInsets_.right() * r.width(), pictureInsets_.bottom() * r.height()));
        painter.save();
        QPainterPath rounded;
        rounded.addRoundedRect(target, kCornerRadius, kCornerRadius);
        painter.setClipPath(rounded, Qt::IntersectClip);
        painter.setOpacity(frame.pictureOpacity);
        painter.drawImage(target, image_);
        painter.restore();
    }

    for (const FoldFlight::Ring& ring : frame.rings) {
        if (ring.opacity <= 0) continue;
        const QPointF centre = toWidget(flight.destination());
        const double side = ring.side * ring.scale;
        // Insetting by 3·scale, twice the pen's half-width, keeps the stroke inside the square; at
        // scale 1.5 both pen and inset are 4.5.
        const double inset = 3 * ring.scale;
        const QRectF square(centre.x() - side / 2, centre.y() - side / 2, side, side);
        painter.setOpacity(ring.opacity);
        painter.setPen(QPen(kTrailColor, 3 * ring.scale));
        painter.setBrush(kRingFill);
        painter.drawEllipse(square.adjusted(inset, inset, -inset, -inset));
    }
}

}  // namespace pilo
