#pragma once

#include <QMainWindow>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace pilo {

class Editor;
class Spinner;
class StatusLabel;
class WhiteTitleButton;

// The translation window's widgets: two cards (source and translation) and the bottom row.
// It holds no state of its own; the controller drives it.
class TranslationWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit TranslationWindow(QWidget* parent = nullptr);

    // Asked when the user closes the window with its close button; true lets it close.
    std::function<bool()> shouldClose;
    // Told when the window really closes: closed by the program, as quitting does.
    std::function<void()> willClose;

    Editor* input = nullptr;
    Editor* output = nullptr;
    QLabel* sourceHeading = nullptr;
    QLabel* targetHeading = nullptr;
    QLabel* count = nullptr;
    QToolButton* copyButton = nullptr;
    QToolButton* pinButton = nullptr;
    QToolButton* screenshotButton = nullptr;
    QToolButton* settingsButton = nullptr;
    QToolButton* accountButton = nullptr;
    QPushButton* collapseButton = nullptr;
    StatusLabel* status = nullptr;
    Spinner* spinner = nullptr;
    QToolButton* updateDownloadButton = nullptr;
    WhiteTitleButton* zovizadudButton = nullptr;

    // The size of the content area (cards and bottom row), without the menu bar.
    static QSize contentSize() { return {570, 113}; }
    static QSize minimumContentSize() { return {570, 135}; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* makeCard(const QString& title, bool editable);
    QWidget* makeBottomRow();
};

}  // namespace pilo
