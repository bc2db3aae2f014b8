#pragma once

#include "folding/folded_handle_view.h"
#include "folding/folding_palette.h"
#include "folding/panel_shape.h"
#include "platform/clock.h"

#include <QImage>
#include <QWidget>

namespace pilo {

class DesktopInput;
class FoldedHandle;
class Screens;

// The window that holds the folded handle: frameless, above other windows, without a taskbar
// entry, and never taking the focus from the application the user is in.
class FoldedPanel : public QWidget, public FoldedHandleView {
    Q_OBJECT
  public:
    static inline const QString kTitle = QStringLiteral("墨舟 · 已折叠");

    // `icon` is the free icon's picture.
    FoldedPanel(const Screens& screens, const DesktopInput& desktop, Clock& clock, QImage icon,
                const FoldingPalette& palette);
    ~FoldedPanel() override;

    FoldedHandle* handle() const { return handle_; }

    Rect frame() const override;
    bool isVisible() const override { return QWidget::isVisible(); }
    bool isDragging() const override;
    bool isUnderPointer() const override;
    void setFrame(const Rect& frame) override;
    void orderFront() override;
    void orderOut() override;
    void setAppearance(std::optional<DockEdge> edge) override;
    void highlight(bool on) override;
    void pullIn() override;
    void pulseLink() override;

    bool isCutOut() const { return shape_.cutOut(); }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void applyShape();

    const Screens& screens_;
    PanelShape shape_;
    FoldedHandle* handle_ = nullptr;
    bool placed_ = false;
};

}  // namespace pilo
