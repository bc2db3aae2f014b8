#pragma once

#include "platform/geometry.h"
#include "screenshot/screenshot_display.h"
#include "screenshot/screenshot_overlay_view.h"

#include <QImage>
#include <QObject>
#include <QPushButton>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace pilo {

class Screens;
class ScreenshotCanvas;
class ScreenshotPanel;

// A push button that acts on the first click, even while its window is not the active one, and
// never takes the keyboard away from the bar.
class ScreenshotActionButton final : public QPushButton {
  public:
    explicit ScreenshotActionButton(const QString& title, QWidget* parent = nullptr);
};

// The result of a screenshot run: every display stays frozen under the shade, the selection
// shows its pixels with the translations painted over the lines, and a small bar beside it shows
// the progress and offers hiding the translation, copying the source, the translation or the
// painted picture, and closing. Everything sits above the desktop's panels and full-screen
// windows; the selection lets clicks through to the backdrop.
class ScreenshotTranslationOverlay final : public QObject, public ScreenshotOverlayView {
  public:
    // `selection` global; `displays` as captured (frame and image); `original` the crop.
    ScreenshotTranslationOverlay(const Screens& screens, const Rect& selection,
                                 const std::vector<ScreenshotDisplay>& displays,
                                 std::optional<QImage> original);
    ~ScreenshotTranslationOverlay() override;

    void show() override;
    void update(const QString& text, bool translation, bool error) override;
    void setLines(const std::vector<ScreenshotLine>& lines) override;
    void updateLines(const QStringList& translations) override;
    void close() override;

    void toggleTranslation();
    void copySource();
    void copyTranslation();
    void copyScreenshot();

    const std::vector<ScreenshotDisplayLayout>& displayLayout() const { return displayLayout_; }
    ScreenshotPanel* panel() const { return panel_; }
    ScreenshotPanel* backdrop() const { return backdrops_.empty() ? nullptr : backdrops_[0]; }
    const std::vector<ScreenshotPanel*>& backdrops() const { return backdrops_; }
    ScreenshotPanel* controls() const { return controls_; }
    ScreenshotCanvas* canvas() const { return canvas_; }
    QLabel* heading() const { return heading_; }
    ScreenshotActionButton* copyButton() const { return copyButton_; }
    ScreenshotActionButton* copySourceButton() const { return copySourceButton_; }
    ScreenshotActionButton* copyImageButton() const { return copyImageButton_; }
    ScreenshotActionButton* toggleButton() const { return toggleButton_; }
    ScreenshotActionButton* closeButton() const { return closeButton_; }
    const QString& source() const { return source_; }
    const QString& translation() const { return translation_; }
    bool translationVisible() const { return translationVisible_; }
    bool isHeadingError() const { return headingError_; }

  private:
    void setHeading(const QString& text, bool error, const QString& toolTip);
    void reportImageCopyError();
    QWidget* buildBar();
    // The bar grows to show its whole message; see screenshotControlsFrame.
    void fitBarToHeading();

    std::vector<ScreenshotDisplayLayout> displayLayout_;
    std::optional<QImage> original_;
    QString source_;
    QString translation_;
    bool translationVisible_ = true;
    bool headingError_ = false;
    Rect selection_;
    Rect visible_;

    // Owned; destroyed once the event loop is back, since a button of the bar may be the caller.
    ScreenshotPanel* panel_ = nullptr;
    std::vector<ScreenshotPanel*> backdrops_;
    ScreenshotPanel* controls_ = nullptr;
    QWidget* bar_ = nullptr;
    ScreenshotCanvas* canvas_ = nullptr;
    QLabel* heading_ = nullptr;
    ScreenshotActionButton* copyButton_ = nullptr;
    ScreenshotActionButton* copySourceButton_ = nullptr;
    ScreenshotActionButton* copyImageButton_ = nullptr;
    ScreenshotActionButton* toggleButton_ = nullptr;
    ScreenshotActionButton* closeButton_ = nullptr;
};

}  // namespace pilo
