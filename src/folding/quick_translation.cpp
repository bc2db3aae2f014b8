/*
 * Drives the quick panel beside the folded handle. The panel opens when the pointer is over the
 * handle and nothing else is running. It closes when the pointer leaves the area covering both
 * panel and handle. Its translation takes a number from the host's shared request counter and
 * bumps a local generation. A result is dropped when the host says a newer request owns the state,
 * and reported as edited when the generation moved or the input changed meanwhile. The output and
 * copy state live here, so a panel built later gets them at once.
 */
#include "folding/quick_translation.h"

#include "folding/fold_geometry.h"
#include "folding/folded_handle_view.h"
#include "platform/dispatch.h"
#include "platform/screens.h"
#include "platform/unicode_text.h"

#include <algorithm>

namespace pilo {

namespace {

// The same limit as the window's.
constexpr qsizetype kMaxQuickScalars = 3000;

}  // namespace

QuickTranslationController::QuickTranslationController(
    const Screens& screens, QuickTranslationHost& host, const FoldedHandleView& handle,
    std::function<std::unique_ptr<QuickPanelView>()> makePanel, QObject* parent)
    : QObject(parent),
      screens_(screens),
      host_(host),
      handle_(handle),
      makePanel_(std::move(makePanel)) {}

QuickTranslationController::~QuickTranslationController() = default;

// Called on each pointer update. While the panel is hidden this can only open it; while it is
// shown this can only close it.
void QuickTranslationController::updateQuickPanel(double /*now*/, Point mouse, bool buttonsDown) {
    if (!panel_ || !panel_->isVisible()) {
        // A held button, a window translation, a running screenshot or an installing update keeps
        // the panel closed even with the pointer on the handle.
        if (buttonsDown || host_.busy() || host_.screenshotInProgress() ||
            host_.updateInstalling()) {
            return;
        }
        if (handle_.frame().contains(mouse)) showQuickPanel();
        return;
    }
    // The panel stands a gap away from the handle: the pointer crossing it has not left.
    const Rect panel = panel_->frame();
    const Rect handle = handle_.frame();
    // The smallest rectangle holding both. With the panel at x 100–600 and the handle at 610–650,
    // it spans 100–650, so the 10-pixel gap counts as inside.
    const double left = std::min(panel.minX(), handle.minX());
    const double bottom = std::min(panel.minY(), handle.minY());
    const Rect both(left, bottom, std::max(panel.maxX(), handle.maxX()) - left,
                    std::max(panel.maxY(), handle.maxY()) - bottom);
    const bool pointerAway = !both.contains(mouse);
    // The panel stays while its own translation runs or a button is held, even with the pointer
    // away.
    if (pointerAway && !quickBusy_ && !buttonsDown) panel_->orderOut();
}

void QuickTranslationController::hideQuickPanel() {
    if (panel_ && panel_->isVisible()) panel_->orderOut();
}

void QuickTranslationController::showQuickPanel() {
    const Rect handle = handle_.frame();
    const std::vector<ScreenDescription> screens = screens_.screens();
    // When no screen holds the handle, nothing opens and no panel is built.
    const std::optional<ScreenDescription> screen = screenForFrame(handle, screens);
    if (!screen) return;
    if (!panel_) {
        // Built once, then handed the output and copy state set before it existed.
        panel_ = makePanel_();
        panel_->setOutput(output_, copyEnabled_);
    }
    panel_->showAt(quickPanelFrame(handle, screen->visibleFrame));
}

void QuickTranslationController::quickInputDidChange() {
    // The bumped generation makes a translation in flight report the edit instead of its result.
    // Clearing the output also disables copy.
    ++quickGeneration_;
    setQuickOutput(QString(), false);
}

void QuickTranslationController::zovizadudQuick() {
    if (!panel_) return;
    const QString text = panel_->inputText().trimmed();
    // The input is judged after trimming. An empty input or one over kMaxQuickScalars Unicode
    // scalars is refused before any request starts.
    if (text.isEmpty() || scalarCount(text) > kMaxQuickScalars) {
        setQuickOutput(kLengthMessage, false);
        return;
    }
    if (host_.screenshotInProgress() || host_.updateInstalling() || !host_.hasServiceClient()) {
        setQuickOutput(kWaitMessage, false);
        return;
    }
    // Must come before translate: it makes any window request in flight stale.
    const int requestID = host_.beginQuickRequest();
    const int generation = ++quickGeneration_;
    quickBusy_ = true;
    setQuickOutput(kTranslatingMessage, false);
    host_.translate(
        text, translationDirection(text),
        dispatch::bound(this, [this, requestID, generation, text](const Result<QString>& result) {
            // The sent text is captured so finishQuick can compare it with the input as it is
            // then.
            finishQuick(result, requestID, generation, text);
        }));
}

void QuickTranslationController::finishQuick(const Result<QString>& result, int requestID,
                                             int generation, const QString& text) {
    // A newer request owns busy. This result is dropped and quickBusy_ is left as that request set
    // it.
    if (!host_.finishQuickRequest(requestID)) return;
    quickBusy_ = false;
    // The result is stale when the generation moved (an edit or a later Enter), the panel is gone,
    // or the trimmed input no longer matches the text sent.
    if (generation != quickGeneration_ || !panel_ || panel_->inputText().trimmed() != text) {
        setQuickOutput(kEditedMessage, false);
        return;
    }
    if (!result.ok()) {
        setQuickOutput(result.error().localizedDescription(), false);
        return;
    }
    setQuickOutput(applyCapitalization(result.value(), host_.capitalization()), true);
}

void QuickTranslationController::setQuickOutput(const QString& text, bool copyable) {
    output_ = text;
    // Copy is allowed only for a nonempty translation result. Messages are always passed with
    // false.
    copyEnabled_ = copyable && !text.isEmpty();
    if (panel_) panel_->setOutput(output_, copyEnabled_);
}

}  // namespace pilo
