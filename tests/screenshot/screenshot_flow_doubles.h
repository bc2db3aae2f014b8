/*
 * Test doubles for ScreenshotFlow. FakeScreenshotHost answers the flow's questions from fields a
 * test sets, and logs in order every status, in-progress change, window call and translation
 * request. FakeOverlay writes what it is told into an OverlayLog shared with the test. Translation
 * requests keep their completion instead of answering, so the test decides when, and whether, each
 * answer arrives. The log outlives the overlay, so it can still be read after the flow destroys
 * it.
 */
#pragma once

#include "screenshot/screenshot_flow_host.h"
#include "screenshot/screenshot_overlay_view.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pilo::test {

// The application around a screenshot run, as the flow sees it: facts a test sets, and a log of
// what the flow had it do.
class FakeScreenshotHost final : public ScreenshotFlowHost {
  public:
    // A pending translateLines call; invoking completion hands the answer to the flow.
    struct Translation {
        QStringList texts;
        TranslationDirection direction;
        std::function<void(Result<QStringList>)> completion;
    };
    struct Status {
        QString text;
        bool error;
        // Defaulted equality lets tests compare whole status vectors.
        friend bool operator==(const Status&, const Status&) = default;
    };

    // No blocker by default, so a run starts unless a test sets one.
    ScreenshotBlockers blockers;
    bool folded = false;
    bool windowVisible = true;
    bool settingsVisible = false;
    bool serviceClient = true;
    CapitalizationStyle style = CapitalizationStyle::unchanged;

    std::vector<Status> statuses;
    std::vector<bool> inProgressChanges;
    // "cancelFoldAnimation", "permissionAlert", "orderOut", "frontHandle", "frontWindow",
    // "frontSettings", "clearIdle", in order.
    QStringList calls;
    std::vector<Translation> translations;

    ScreenshotBlockers screenshotBlockers() const override { return blockers; }
    void setStatus(const QString& text, bool error) override { statuses.push_back({text, error}); }
    void screenshotInProgressDidChange(bool inProgress) override {
        inProgressChanges.push_back(inProgress);
    }
    void cancelFoldAnimation() override { calls << "cancelFoldAnimation"; }
    void showScreenCapturePermissionAlert() override { calls << "permissionAlert"; }
    bool isFolded() const override { return folded; }
    bool isMainWindowVisible() const override { return windowVisible; }
    bool isSettingsPanelVisible() const override { return settingsVisible; }
    void orderOutWindowsForScreenshot() override { calls << "orderOut"; }
    void orderFrontFoldedHandle() override { calls << "frontHandle"; }
    void orderFrontMainWindow() override { calls << "frontWindow"; }
    void orderFrontSettingsPanel() override { calls << "frontSettings"; }
    void clearIdleStart() override { calls << "clearIdle"; }
    bool hasServiceClient() const override { return serviceClient; }
    void translateLines(const QStringList& texts, TranslationDirection direction,
                        std::function<void(Result<QStringList>)> completion) override {
        // Stored, not answered: the run stays at the translation step until the test calls the
        // completion.
        translations.push_back({texts, direction, std::move(completion)});
    }
    CapitalizationStyle capitalization() const override { return style; }
};

// What an overlay was told; outlives the overlay, which the flow drops when it likes.
struct OverlayLog {
    struct Update {
        QString text;
        bool error;
        friend bool operator==(const Update&, const Update&) = default;
    };
    Rect selection;
    bool hadImage = false;
    int shows = 0;
    int closes = 0;
    int dismissals = 0;
    std::vector<Update> updates;
    // One entry per setLines call, holding the recognised lines as passed.
    std::vector<std::vector<ScreenshotLine>> lineSets;
    std::vector<QStringList> translationSets;
    // Set false by the destructor, so a test can tell when the flow has destroyed the overlay.
    bool alive = true;
};

class FakeOverlay final : public ScreenshotOverlayView {
  public:
    explicit FakeOverlay(std::shared_ptr<OverlayLog> log) : log_(std::move(log)) {}
    ~FakeOverlay() override { log_->alive = false; }

    void show() override { ++log_->shows; }
    // Any heading update discards the translations received so far, so after an error update
    // translationSets is empty. The middle flag is not recorded.
    void update(const QString& text, bool, bool error) override {
        log_->updates.push_back({text, error});
        log_->translationSets.clear();
    }
    void setLines(const std::vector<ScreenshotLine>& lines) override {
        log_->lineSets.push_back(lines);
    }
    void updateLines(const QStringList& translations) override {
        log_->translationSets.push_back(translations);
    }
    // onDismiss is moved out and set to null before it runs, since a moved-from std::function is
    // left in an unspecified state. A second close, or one made from inside the handler, counts a
    // close but no dismissal.
    void close() override {
        ++log_->closes;
        const std::function<void()> dismiss = std::move(onDismiss);
        onDismiss = nullptr;
        if (dismiss) {
            ++log_->dismissals;
            dismiss();
        }
    }

  private:
    std::shared_ptr<OverlayLog> log_;
};

}  // namespace pilo::test
