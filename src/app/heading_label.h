#pragma once

#include <QLabel>

namespace pilo {

// A card title drawn on a baseline that depends only on its font and height. A plain label
// centres the line, and a line of Chinese glyphs from a fallback font is taller than a Latin
// one, so "中文" would sit lower than "ENGLISH" beside it.
class HeadingLabel : public QLabel {
  public:
    explicit HeadingLabel(const QString& text, QWidget* parent = nullptr);

    // The baseline's distance from the top of the label.
    int baseline() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pilo
