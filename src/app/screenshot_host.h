#pragma once

#include "screenshot/screenshot_flow_host.h"

namespace pilo {

class AppDelegate;

// The application as the screenshot flow sees it: its blockers, windows, idle rule and service
// client, all reached through the controller's own operations.
class AppScreenshotHost final : public ScreenshotFlowHost {
  public:
    explicit AppScreenshotHost(AppDelegate& app) : app_(app) {}

    ScreenshotBlockers screenshotBlockers() const override;
    void setStatus(const QString& text, bool error) override;
    void screenshotInProgressDidChange(bool inProgress) override;
    void cancelFoldAnimation() override;
    void showScreenCapturePermissionAlert() override;
    bool isFolded() const override;
    bool isMainWindowVisible() const override;
    bool isSettingsPanelVisible() const override;
    void orderOutWindowsForScreenshot() override;
    void orderFrontFoldedHandle() override;
    void orderFrontMainWindow() override;
    void orderFrontSettingsPanel() override;
    void clearIdleStart() override;
    bool hasServiceClient() const override;
    void translateLines(const QStringList& texts, TranslationDirection direction,
                        std::function<void(Result<QStringList>)> completion) override;
    CapitalizationStyle capitalization() const override;

  private:
    AppDelegate& app_;
};

}  // namespace pilo
