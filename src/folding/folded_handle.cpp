/*
 * Paints and drives the folded handle: a rounded strip with a text label when docked on an edge,
 * or the scaled application icon when free, with an optional update dot, a highlight border and a
 * turning vortex on top. The highlight, pull-in and link-flash effects are self-deleting
 * QVariantAnimations held through QPointer fields. When one stops or finishes, its pointer reads
 * null, and the next call builds a fresh one. Mouse events are converted to system coordinates and
 * handed to the HandlePointer. Its results reach the owner only through the optional expand, drag
 * and quit callbacks.
 */
#include "folding/folded_handle.h"

#include "folding/panel_shape.h"
#include "platform/desktop_input.h"
#include "platform/screens.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <chrono>
#include <cmath>
#include <numbers>

namespace pilo {

namespace {

// Used for the strip, the border and the rounded-rect mask; the border subtracts half its pen
// width from it.
constexpr qreal kCornerRadius = 8;
constexpr qreal kHighlightBorder = 1.5;
const QColor kHighlightColor(234, 219, 209);
const QColor kUpdateDotColor(59, 130, 246);
// Durations in milliseconds: one full vortex turn, the pull-in shrink, and the link flash, which
// also sets when the pulsed border is cleared.
constexpr int kOrbitMs = 800;
constexpr int kPullMs = 260;
constexpr std::chrono::milliseconds kFlash{650};

QFont labelFont() {
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

FoldedHandle::FoldedHandle(const Screens& screens, const DesktopInput& desktop, Clock& clock,
                           QImage icon, QColor handleColor, QWidget* parent)
    : QWidget(parent),
      screens_(screens),
      desktop_(desktop),
      clock_(clock),
      icon_(std::move(icon)),
      handleColor_(handleColor),
      borderColor_(kHighlightColor) {
    // Tooltips also while another application has the focus, which is the usual case here.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setMouseTracking(false);
    applyTexts();
}

FoldedHandle::~FoldedHandle() = default;

void FoldedHandle::setAppearance(std::optional<DockEdge> edge) {
    // Repeating the same edge skips the repaint.
    if (edge == edge_) return;
    edge_ = edge;
    // Only the free icon carries an accessible description; a strip clears it.
    setAccessibleDescription(edge_ ? QString() : kIconAccessibleName);
    update();
}

QString FoldedHandle::labelText() const {
    // Left and right strips are tall, so the two characters are stacked with a newline; top,
    // bottom and no edge read on one line.
    const bool side = edge_ == DockEdge::left || edge_ == DockEdge::right;
    return side ? QStringLiteral("墨\n舟") : QStringLiteral("墨舟");
}

void FoldedHandle::setUpdateAvailable(bool available) {
    updateAvailable_ = available;
    applyTexts();
    update();
}

void FoldedHandle::applyTexts() {
    setToolTip(updateAvailable_ ? kUpdateTooltip : kTooltip);
    setAccessibleName(updateAvailable_ ? kUpdateAccessibleName : kAccessibleName);
}

void FoldedHandle::highlight(bool on) {
    const bool reduceMotion = on && desktop_.reduceMotion();
    if (!on) {
        if (!highlighted_ && borderWidth_ == 0) return;  // the poll asks every tick
        highlighted_ = false;
        borderWidth_ = 0;
        // Stopping a DeleteWhenStopped animation deletes it and its QPointer then reads null, so a
        // later highlight(true) or pullIn() builds a new one.
        if (orbit_) orbit_->stop();
        if (pull_) pull_->stop();
        // Reset so a later highlight starts with the vortex upright, full size and opaque.
        vortexAngle_ = 0;
        vortexScale_ = 1;
        vortexOpacity_ = 1;
        update();
        return;
    }
    highlighted_ = true;
    borderWidth_ = kHighlightBorder;
    borderColor_ = kHighlightColor;
    // Reduced motion shows a still vortex: any running turn or pull is stopped and its values
    // reset.
    if (reduceMotion) {
        if (orbit_) orbit_->stop();
        if (pull_) pull_->stop();
        vortexAngle_ = 0;
        vortexScale_ = 1;
        vortexOpacity_ = 1;
    } else if (!orbit_) {
        auto* orbit = new QVariantAnimation(this);
        orbit->setStartValue(0.0);
        orbit->setEndValue(360.0);
        orbit->setDuration(kOrbitMs);
        // A loop count of -1 repeats without end; the turn stops only through stop() in
        // highlight(false) or a reduced-motion highlight.
        orbit->setLoopCount(-1);
        connect(orbit, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            vortexAngle_ = value.toReal();
            update();
        });
        orbit_ = orbit;
        orbit->start(QAbstractAnimation::DeleteWhenStopped);
    }
    update();
}

bool FoldedHandle::orbiting() const {
    return orbit_ && orbit_->state() == QAbstractAnimation::Running;
}

void FoldedHandle::pullIn() {
    highlight(true);
    // The highlight itself still applies under reduced motion, where only the shrink is skipped; a
    // pull already playing is not restarted.
    if (desktop_.reduceMotion() || pull_) return;
    auto* pull = new QVariantAnimation(this);
    pull->setStartValue(0.0);
    pull->setEndValue(1.0);
    pull->setDuration(kPullMs);
    connect(pull, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal t = value.toReal();
        // At t = 1 the vortex is drawn at 55% size and 40% opacity; t = 0.5 gives scale 0.775 and
        // opacity 0.7.
        vortexScale_ = 1 - 0.45 * t;
        vortexOpacity_ = 1 - 0.6 * t;
        update();
    });
    // Like every short effect here it leaves nothing behind when it ends.
    connect(pull, &QVariantAnimation::finished, this, [this] {
        vortexScale_ = 1;
        vortexOpacity_ = 1;
        update();
    });
    pull_ = pull;
    pull->start(QAbstractAnimation::DeleteWhenStopped);
}

void FoldedHandle::pulseLink() {
    // Drops any highlight and vortex first, then brings back only the border, so the pulse shows
    // as a bare border flash.
    highlight(false);
    borderWidth_ = kHighlightBorder;
    if (!desktop_.reduceMotion()) {
        if (flash_) flash_->stop();
        auto* flash = new QVariantAnimation(this);
        // The colour fades from opaque white to fully transparent white; paintEvent skips the
        // border once alpha reaches 0.
        flash->setStartValue(QColor(Qt::white));
        flash->setEndValue(QColor(255, 255, 255, 0));
        flash->setDuration(static_cast<int>(kFlash.count()));
        connect(flash, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            borderColor_ = value.value<QColor>();
            update();
        });
        connect(flash, &QVariantAnimation::finished, this, [this] {
            // Restores the normal border colour; the width stays until the scheduled
            // highlight(false) clears it.
            borderColor_ = kHighlightColor;
            update();
        });
        flash_ = flash;
        flash->start(QAbstractAnimation::DeleteWhenStopped);
    }
    update();
    // highlight(false) does not return early here because borderWidth_ is nonzero, so it zeroes
    // the width; under reduced motion this is the only end of the pulse.
    unflash_ = clock_.schedule(kFlash, [this] { highlight(false); });
    emit linkPulsed();
}

void FoldedHandle::setCutOut(bool cutOut) {
    if (cutOut == cutOut_) return;
    cutOut_ = cutOut;
    update();
}

QImage FoldedHandle::scaledIcon() const {
    // An empty image makes paintEvent and outline() fall back to the rounded strip.
    if (icon_.isNull() || width() <= 0 || height() <= 0) return {};
    const QImage scaled = icon_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A mask cannot show half-transparent edge pixels, so they are made fully opaque or removed to
    // agree with the mask.
    return cutOut_ ? PanelShape::withoutHalfCover(scaled) : scaled;
}

QRegion FoldedHandle::outline() const {
    if (!edge_) {
        const QImage icon = scaledIcon();
        if (!icon.isNull()) {
            // The mask follows the icon's opaque pixels, shifted to where paintEvent centres it; a
            // 48 × 40 icon in a 48 × 48 widget moves down by 4.
            return PanelShape::opaquePart(icon).translated((width() - icon.width()) / 2,
                                                           (height() - icon.height()) / 2);
        }
    }
    // A docked strip, or a free handle without an icon, is cut along the rounded rectangle it
    // paints.
    return PanelShape::roundedRect(size(), kCornerRadius);
}

void FoldedHandle::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Cut out by a mask, every outline pixel is either fully in or out: no smoothing there.
    painter.setRenderHint(QPainter::Antialiasing, !cutOut_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();

    // A docked handle always paints the strip; a free one paints its icon, or the strip when there
    // is none.
    const QImage icon = edge_ ? QImage() : scaledIcon();
    if (!icon.isNull()) {
        painter.drawImage(QPointF((width() - icon.width()) / 2.0, (height() - icon.height()) / 2.0),
                          icon);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(handleColor_);
        painter.drawRoundedRect(bounds, kCornerRadius, kCornerRadius);
        // The label lies inside the mask, so it is smoothed even on a cut-out panel.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::white);
        painter.setFont(labelFont());
        painter.drawText(bounds, Qt::AlignCenter, labelText());
    }

    painter.setRenderHint(QPainter::Antialiasing);
    if (borderWidth_ > 0 && borderColor_.alpha() > 0) {
        // Insetting by half the pen keeps the whole stroke inside the widget; with 1.5 each side
        // moves in 0.75 and the corner radius becomes 7.25.
        const qreal half = borderWidth_ / 2;
        painter.setPen(QPen(borderColor_, borderWidth_));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), kCornerRadius - half,
                                kCornerRadius - half);
    }
    if (updateAvailable_) {
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(kUpdateDotColor);
        // A 7-pixel dot near the top-right corner; the half-pixel offsets centre the 1-pixel white
        // ring on pixel rows.
        painter.drawEllipse(QRectF(width() - 3 - 8 + 0.5, 3 + 0.5, 7, 7));
    }
    if (highlighted_) paintVortex(painter);
}

void FoldedHandle::paintVortex(QPainter& painter) const {
    painter.save();
    // The vortex is drawn around the widget's centre, so scaling shrinks it towards the middle.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(vortexScale_, vortexScale_);
    painter.setOpacity(vortexOpacity_);

    // A soft shadow around the disc.
    QRadialGradient shadow(QPointF(0, 0), 14);
    // The shadow is about 60% black at radius 9, where the dark disc ends, and clear at radius 14.
    shadow.setColorAt(9.0 / 14, QColor(0, 0, 0, 153));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(QPointF(0, 0), 14, 14);
    painter.setBrush(QColor::fromRgbF(0.08f, 0.08f, 0.08f, 0.9f));
    painter.drawEllipse(QPointF(0, 0), 9, 9);

    // Counter-clockwise, like the angles of the arcs.
    painter.rotate(-vortexAngle_);
    QPen arc(QColor::fromRgbF(0.92f, 0.88f, 0.82f, 0.9f), 1.5);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    painter.setBrush(Qt::NoBrush);
    // QPainter arcs use sixteenths of a degree: 2.2 radians is about 126.05 degrees, times 16 is
    // 2016.8, which rounds to 2017.
    const int sweep = static_cast<int>(std::lround(2.2 * 180 / std::numbers::pi * 16));
    painter.drawArc(QRectF(-6, -6, 12, 12), 0, sweep);
    // The second arc starts half a turn away, so the two arcs mirror each other around the centre.
    painter.drawArc(QRectF(-6, -6, 12, 12), 180 * 16, sweep);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPointF(0, 0), 3, 3);
    painter.restore();
}

Point FoldedHandle::systemPoint(const QPointF& global) const {
    return screens_.fromNative(global.toPoint());
}

void FoldedHandle::mousePressEvent(QMouseEvent* event) {
    // Without a panelFrame callback the drag starts from an empty Rect.
    pointer_.press(systemPoint(event->globalPosition()), panelFrame ? panelFrame() : Rect(),
                   event->button() == Qt::LeftButton);
    event->accept();
}

void FoldedHandle::mouseMoveEvent(QMouseEvent* event) {
    if (const std::optional<Rect> frame = pointer_.move(systemPoint(event->globalPosition()))) {
        if (drag) drag(*frame, false);
    }
    event->accept();
}

void FoldedHandle::mouseReleaseEvent(QMouseEvent* event) {
    const HandlePointer::Release release =
        pointer_.release(systemPoint(event->globalPosition()), event->button() == Qt::LeftButton,
                         rect().contains(event->position().toPoint()));
    event->accept();
    // A release is a drop or a click, never both; a click does nothing when no expand callback is
    // set.
    if (release.dropped) {
        if (drag) drag(*release.dropped, true);
    } else if (release.click && expand) {
        expand();
    }
}

void FoldedHandle::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    // The menu pops up without blocking and deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(kQuitTitle, this, [this] {
        if (quit) quit();
    });
    menu->popup(event->globalPos());
}

void FoldedHandle::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

}  // namespace pilo
