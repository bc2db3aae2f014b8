/*
 * Holds a FoldedHandle as the only child of a frameless, always-on-top tool window that does not
 * take the focus. It implements FoldedHandleView by converting frames between system and native
 * coordinates and passing the highlight calls to the handle. A PanelShape masks the panel along
 * the handle's outline, or not, each time the panel is shown, changes edge or is resized. The
 * handle is told the result so its painting matches the mask.
 */
#include "folding/folded_panel.h"

#include "folding/folded_handle.h"
#include "platform/screens.h"

#include <QVBoxLayout>

namespace pilo {

FoldedPanel::FoldedPanel(const Screens& screens, const DesktopInput& desktop, Clock& clock,
                         QImage icon, const FoldingPalette& palette)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      screens_(screens),
      shape_(*this, desktop) {
    setWindowTitle(kTitle);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    handle_ = new FoldedHandle(screens, desktop, clock, std::move(icon), palette.handleColor, this);
    // The handle is a child of the panel, so the panel outlives this captured pointer.
    handle_->panelFrame = [this] { return frame(); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(handle_);
}

FoldedPanel::~FoldedPanel() = default;

Rect FoldedPanel::frame() const {
    // Until placed, the geometry is the toolkit's default (640 × 480), not the handle's.
    if (!placed_) return Rect();
    return screens_.fromNative(geometry());
}

bool FoldedPanel::isDragging() const {
    return handle_->dragging();
}

bool FoldedPanel::isUnderPointer() const {
    // Kept by the pointer's crossing events, without asking the desktop.
    return isVisible() && handle_->underMouse();
}

void FoldedPanel::setFrame(const Rect& frame) {
    // After the first call, frame() reports real geometry.
    placed_ = true;
    setGeometry(screens_.toNative(frame));
}

void FoldedPanel::orderFront() {
    // Shaping before show() gives the first frame on screen its mask.
    applyShape();
    show();
    raise();
}

void FoldedPanel::orderOut() {
    hide();
}

void FoldedPanel::setAppearance(std::optional<DockEdge> edge) {
    handle_->setAppearance(edge);
    // Strip and free icon have different outlines, so the mask is redone.
    applyShape();
}

void FoldedPanel::pullIn() {
    handle_->pullIn();
}

void FoldedPanel::pulseLink() {
    handle_->pulseLink();
}

void FoldedPanel::highlight(bool on) {
    handle_->highlight(on);
}

void FoldedPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyShape();
}

void FoldedPanel::applyShape() {
    // The handle fills the panel; before the layout has run it may not have its size yet.
    handle_->resize(size());
    shape_.apply(handle_->outline());
    handle_->setCutOut(shape_.cutOut());
}

}  // namespace pilo
