#pragma once

#include "folding/folding_window.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <set>

namespace pilo {

class AutoCollapseController;
class DesktopInput;
class Screens;

// The translation window for folding: its frame in system coordinates with the title bar the
// window manager adds, its state from the desktop, and its events (focus, moves, minimising),
// the application's menus and the display configuration reported to the controller.
class WidgetFoldingWindow : public QObject, public FoldingWindow {
    Q_OBJECT
  public:
    // `focus` gets the caret when the window comes back.
    WidgetFoldingWindow(QWidget& window, QWidget& focus, const Screens& screens,
                        const DesktopInput& desktop, QObject* parent = nullptr);
    ~WidgetFoldingWindow() override;

    // Starts reporting events; before that, and after the controller is gone, nothing is told.
    void observe(AutoCollapseController* controller);

    Rect frame() const override;
    bool isVisible() const override;
    bool isMinimized() const override;
    bool isKey() const override;
    bool hasSheetOrModal() const override;
    bool isInLiveResize() const override;
    void setFrame(const Rect& frame, bool display) override;
    void orderOut() override;
    void showExpandedEditor() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void windowMovedOrResized();
    void menuShown(QObject* menu, bool shown);
    void watchScreens();

    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
    const Screens& screens_;
    const DesktopInput& desktop_;
    QPointer<AutoCollapseController> controller_;
    // The title bar and borders the window manager adds, as last seen.
    mutable QMargins frameMargins_;
    // The geometry we asked for last: its echo from the window manager is not the user's move.
    std::optional<QRect> requested_;
    std::set<QObject*> openMenus_;
    // Shown again and not yet on the screen (the toolkit may still call it exposed from before).
    bool shownNotExposed_ = false;
};

}  // namespace pilo
