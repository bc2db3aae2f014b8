#pragma once

#include "screenshot/screenshot_recognition.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace pilo {

// The result of a screenshot run over the frozen screens, as the flow feeds it: created, shown,
// given the recognised lines, a status or an error, the translations; closed by the user or the
// flow. `onDismiss` runs once when it closes.
class ScreenshotOverlayView {
  public:
    virtual ~ScreenshotOverlayView() = default;

    virtual void show() = 0;
    // A status (or, with `error`, an error) in the bar; painted translations are dropped.
    // `translation` is false in every use.
    virtual void update(const QString& text, bool translation, bool error) = 0;
    virtual void setLines(const std::vector<ScreenshotLine>& lines) = 0;
    // One translation per line, in line order; a null text leaves its line as captured.
    virtual void updateLines(const QStringList& translations) = 0;
    // Takes everything off the screen and runs `onDismiss` (at most once in all).
    virtual void close() = 0;

    std::function<void()> onDismiss;
};

}  // namespace pilo
