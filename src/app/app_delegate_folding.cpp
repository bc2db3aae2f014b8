// Folding the window into its handle: building the handle and the quick panel, and the forwards
// other parts call.
#include "app/app_delegate.h"

#include "app/colors.h"
#include "app/editor.h"
#include "app/translation_window.h"
#include "app/ui_icon.h"
#include "folding/auto_collapse_controller.h"
#include "folding/fold_transition_panel.h"
#include "folding/folded_handle.h"
#include "folding/folded_panel.h"
#include "folding/quick_translation_panel.h"
#include "folding/widget_folding_window.h"
#include "platform/desktop_input.h"
#include "platform/dispatch.h"
#include "platform/platform_services.h"
#include "suite/suite_magnet.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>

namespace pilo {

namespace {

// The four colours shared by the folded panel and the quick panel, read from the colour table on
// each call.
FoldingPalette windowPalette() {
    return {colors::ink(), colors::windowBackground(), colors::cardBorder(), colors::handleColor()};
}

}  // namespace

// Builds the folding parts in dependency order: folded panel and folding window, then the quick
// controller that uses the panel, then the auto-collapse controller that takes references to all
// three, then the suite magnet and transition panel it is given. The handle and buttons are wired,
// and observation starts, last. window_ is dereferenced without a check.
void AppDelegate::buildFoldedPanel() {
    QImage icon;
    // The bundle's AppIcon.png is preferred; if it is absent or fails to load, the application's
    // window icon at 256 pixels is used instead.
    if (const auto path = bundle_.resourcePath(QStringLiteral("AppIcon"), QStringLiteral("png"))) {
        icon.load(*path);
    }
    if (icon.isNull()) icon = QApplication::windowIcon().pixmap(256).toImage();
    foldedPanel_ = std::make_unique<FoldedPanel>(platform_.screens, platform_.desktop,
                                                 platform_.clock, icon, windowPalette());
    foldingWindow_ = std::make_unique<WidgetFoldingWindow>(*window_, *window_->input,
                                                           platform_.screens, platform_.desktop);

    // The panel is built while the controller runs, so the builder may use it directly.
    quick_ = std::make_unique<QuickTranslationController>(
        platform_.screens, *this, *foldedPanel_, [this]() -> std::unique_ptr<QuickPanelView> {
            // Each action is wrapped by dispatch::bound with this delegate as owner; the lambdas
            // reach quick_ through this, so they only run after quick_ has been assigned.
            const QuickTranslationPanel::Actions actions{
                .inputChanged = dispatch::bound(this, [this] { quick_->quickInputDidChange(); }),
                .translate = dispatch::bound(this, [this] { quick_->zovizadudQuick(); }),
                .screenshot = dispatch::bound(this, [this] { beginScreenshotTranslation(); }),
            };
            return std::make_unique<QuickTranslationPanel>(
                platform_.screens, platform_.desktop, windowPalette(),
                uiIcon(bundle_, QStringLiteral("copy"), QStringLiteral("doc.on.doc"),
                       QStringLiteral("复制译文"), colors::ink()),
                uiIcon(bundle_, QStringLiteral("capture"), QStringLiteral("viewfinder"),
                       QStringLiteral("截屏翻译"), colors::ink()),
                QStringLiteral("截屏翻译（") + screenshotShortcut().label() + QStringLiteral("）"),
                actions);
        });
    // Built after quick_, because it takes references to the quick controller, the folding window
    // and the folded panel.
    autoCollapse_ = std::make_unique<AutoCollapseController>(
        platform_, defaults_, *this, *foldingWindow_, *foldedPanel_, *quick_);
    // The snapshot lambda falls back to an empty SuiteSnapshot while autoCollapse_ is null; the
    // magnet's link pulse goes to the folded panel.
    suiteMagnet_ = std::make_unique<SuiteMagnet>(
        environment_.suiteDirectory,
        dispatch::bound(
            this, SuiteSnapshot{},
            [this] { return autoCollapse_ ? autoCollapse_->suiteSnapshot() : SuiteSnapshot{}; }),
        dispatch::bound(this, [this] { foldedPanel_->pulseLink(); }), platform_.clock,
        platform_.screens);
    suiteMagnet_->onPeerActivate = dispatch::bound(this, [this] { pinning_->peerActivated(); });
    // The magnet and the transition panel are built after autoCollapse_, so they are handed over
    // through setters rather than its constructor.
    autoCollapse_->setSuiteMagnet(suiteMagnet_.get());
    transitionPanel_ =
        std::make_unique<FoldTransitionPanel>(*window_, platform_.screens, platform_.clock);
    autoCollapse_->setFoldTransition(transitionPanel_.get());

    // The handle's expand and drag come back through this delegate's forwards to autoCollapse_;
    // quit ends the event loop directly.
    FoldedHandle* handle = foldedPanel_->handle();
    handle->expand = dispatch::bound(this, [this] { expandWindow(); });
    handle->drag = dispatch::bound(
        this, [this](const Rect& frame, bool finished) { moveFoldedHandle(frame, finished); });
    handle->quit = [] { QCoreApplication::quit(); };
    connect(window_->collapseButton, &QPushButton::clicked, this, &AppDelegate::manuallyCollapse);

    // These run only once every collaborator above is built and wired.
    claimSuiteFront();
    foldingWindow_->observe(autoCollapse_.get());
    autoCollapse_->windowDidBuild();
}

// This and the forwards below do nothing until buildFoldedPanel has created autoCollapse_.
void AppDelegate::collapseWindow(bool force, bool allowBusy) {
    if (autoCollapse_) autoCollapse_->collapseWindow(force, allowBusy);
}

void AppDelegate::manuallyCollapse() {
    if (autoCollapse_) autoCollapse_->manuallyCollapse();
}

void AppDelegate::expandWindow() {
    if (autoCollapse_) autoCollapse_->expandWindow();
}

void AppDelegate::moveFoldedHandle(const Rect& frame, bool finished) {
    if (autoCollapse_) autoCollapse_->moveFoldedHandle(frame, finished);
}

void AppDelegate::screensDidChange() {
    if (autoCollapse_) autoCollapse_->screensDidChange();
}

void AppDelegate::hideApplication() {
    // A Linux desktop has no dock to bring a hidden application back from: hiding folds the
    // window into its handle, which stays on screen as the way back. (While a translation runs
    // the fold is refused with its status, and the window stays.)
    cancelScreenshot();
    manuallyCollapse();
}

// Returns at once unless the desktop reports the application hidden; the window is shown again
// only if it was shown before hiding, and the collapse controller is told after that.
void AppDelegate::unhideApplication() {
    if (!platform_.desktop.applicationHidden()) return;
    platform_.desktop.setApplicationHidden(false);
    if (windowShownBeforeHide_ && window_) window_->show();
    if (autoCollapse_) autoCollapse_->applicationDidUnhide();
}

void AppDelegate::mainWindowWillClose() {
    if (autoCollapse_) autoCollapse_->mainWindowWillClose();
}

// Both states are read from the flow's blocker set, so they follow whoever adds or removes those
// reasons; setUpdateState adds and removes kUpdateInstalling.
bool AppDelegate::updateInstalling() const {
    return flow_.blockers().contains(blockerReasons::kUpdateInstalling);
}

bool AppDelegate::screenshotInProgress() const {
    return flow_.blockers().contains(blockerReasons::kScreenshot);
}

// Returns the flow's id for the quick request and redraws the main window from the flow's new
// state.
int AppDelegate::beginQuickRequest() {
    const int requestID = flow_.beginQuickTranslation();
    updateButtons();
    return requestID;
}

// An id the flow does not accept returns false with no redraw.
bool AppDelegate::finishQuickRequest(int requestID) {
    if (!flow_.finishQuickTranslation(requestID)) return false;
    updateButtons();
    return true;
}

// Without a gateway the completion is never called.
void AppDelegate::translate(const QString& text, TranslationDirection direction,
                            std::function<void(Result<QString>)> completion) {
    if (gateway_) gateway_->zovizadud(text, direction, std::move(completion));
}

}  // namespace pilo
