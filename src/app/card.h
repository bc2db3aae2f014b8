#pragma once

#include <QWidget>

namespace pilo {

// A white card with rounded corners and a thin border. Painted rather than styled: a style sheet
// would also restyle every widget inside it.
class Card : public QWidget {
  public:
    explicit Card(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pilo
