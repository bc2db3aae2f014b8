#pragma once

#include "folding/handle_pointer.h"
#include "platform/clock.h"
#include "platform/geometry.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace pilo {

class DesktopInput;
class Screens;

// The folded application: a strip reading "墨舟" on a screen edge, or the application icon in
// the open. A click unfolds the window, a drag moves the handle, the right button offers
// "退出墨舟". It also shows the update dot and the magnet highlight of a sibling's handle. All
// its parts are painted, so the handle itself answers every click on it.
class FoldedHandle : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kTooltip = QStringLiteral("墨舟 · 点击展开，拖动移动");
    static inline const QString kUpdateTooltip =
        QStringLiteral("墨舟 · 更新已准备好，点击展开安装");
    static inline const QString kAccessibleName = QStringLiteral("墨舟，点击展开");
    static inline const QString kUpdateAccessibleName =
        QStringLiteral("墨舟，有可安装更新，点击展开");
    static inline const QString kIconAccessibleName = QStringLiteral("墨舟图标，点击展开");
    static inline const QString kQuitTitle = QStringLiteral("退出墨舟");

    FoldedHandle(const Screens& screens, const DesktopInput& desktop, Clock& clock, QImage icon,
                 QColor handleColor, QWidget* parent = nullptr);
    ~FoldedHandle() override;

    // A click on the handle.
    std::function<void()> expand;
    // While dragging, the frame the handle should take (finished false), and once on release.
    std::function<void(const Rect& frame, bool finished)> drag;
    // "退出墨舟" from the context menu.
    std::function<void()> quit;
    // The frame of the panel the handle fills, for drags to start from.
    std::function<Rect()> panelFrame;

    bool dragging() const { return pointer_.dragging(); }

    // A strip on that edge, or the free icon.
    void setAppearance(std::optional<DockEdge> edge);
    std::optional<DockEdge> edge() const { return edge_; }
    // What the strip reads: "墨舟", its characters stacked on the left and right edges.
    QString labelText() const;
    void setUpdateAvailable(bool available);

    // The magnet highlight: a light border and the vortex, which turns unless the desktop asks
    // for reduced motion.
    void highlight(bool on);
    bool highlighted() const { return highlighted_; }
    bool orbiting() const;
    // Highlight with the vortex shrinking and fading for a moment: a glide begins.
    void pullIn();
    // A short flash of the border: the handle linked to a sibling.
    void pulseLink();
    qreal borderWidth() const { return borderWidth_; }

    // Paint the outline without smoothing, for a panel cut out by a mask.
    void setCutOut(bool cutOut);
    // The outline the panel is cut out along when nothing composites.
    QRegion outline() const;

  signals:
    // The border flashed for a sibling's link; a flash can be over before anyone looks.
    void linkPulsed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    Point systemPoint(const QPointF& global) const;
    void paintVortex(QPainter& painter) const;
    QImage scaledIcon() const;
    void applyTexts();

    const Screens& screens_;
    const DesktopInput& desktop_;
    Clock& clock_;
    QImage icon_;
    QColor handleColor_;

    std::optional<DockEdge> edge_;
    bool updateAvailable_ = false;
    bool cutOut_ = false;
    HandlePointer pointer_;

    bool highlighted_ = false;
    qreal borderWidth_ = 0;
    QColor borderColor_;
    qreal vortexAngle_ = 0;
    qreal vortexScale_ = 1;
    qreal vortexOpacity_ = 1;
    QPointer<QVariantAnimation> orbit_;
    QPointer<QVariantAnimation> pull_;
    QPointer<QVariantAnimation> flash_;
    ScheduledCall unflash_;
};

}  // namespace pilo
