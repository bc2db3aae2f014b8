#pragma once

#include "platform/geometry.h"
#include "screenshot/screenshot_display.h"
#include "screenshot/screenshot_recognition.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

namespace pilo {

// The selection after it was chosen: the frozen pixels under it, each translation painted over
// its line in the line's colours, and the green border. It paints the frozen pixels itself
// rather than letting the backdrop show through, because without a compositor a see-through
// window shows black.
class ScreenshotCanvas final : public QWidget {
  public:
    // `frame` is the selection, global; `displays` the frozen displays under it.
    ScreenshotCanvas(const Rect& frame, std::vector<ScreenshotDisplay> displays,
                     QWidget* parent = nullptr);

    void setLines(std::vector<ScreenshotLine> lines);
    void setTranslations(QStringList translations);
    void setShowsTranslation(bool shows);
    const std::vector<ScreenshotLine>& lines() const { return lines_; }
    const QStringList& translations() const { return translations_; }
    bool showsTranslation() const { return showsTranslation_; }

    // The cropped image with the visible translations painted in as on screen, at its own pixel
    // density and without the border; the image itself when they are hidden or there are none.
    std::optional<QImage> screenshot(const QImage& original) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Rect frame_;
    std::vector<ScreenshotDisplay> displays_;
    std::vector<ScreenshotLine> lines_;
    QStringList translations_;
    bool showsTranslation_ = true;
};

}  // namespace pilo
