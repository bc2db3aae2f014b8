#pragma once

#include "folding/folding_palette.h"
#include "folding/panel_shape.h"
#include "folding/quick_translation.h"

#include <QIcon>
#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

namespace pilo {

class DesktopInput;
class Screens;

// The one-line translation panel beside the folded handle: input, result, copy and the
// screenshot button. It takes the keyboard when shown, so the user can type at once.
class QuickTranslationPanel : public QWidget, public QuickPanelView {
    Q_OBJECT
  public:
    static inline const QString kInputPlaceholder = QStringLiteral("输入文字，按回车翻译");
    static inline const QString kOutputPlaceholder = QStringLiteral("翻译结果");
    static inline const QString kCopyLabel = QStringLiteral("复制译文");

    struct Actions {
        // The input changed, Enter in the input, the screenshot button.
        std::function<void()> inputChanged;
        std::function<void()> translate;
        std::function<void()> screenshot;
    };

    QuickTranslationPanel(const Screens& screens, const DesktopInput& desktop,
                          const FoldingPalette& palette, const QIcon& copyIcon,
                          const QIcon& captureIcon, const QString& screenshotTooltip,
                          Actions actions);
    ~QuickTranslationPanel() override;

    bool isVisible() const override { return QWidget::isVisible(); }
    Rect frame() const override;
    void showAt(const Rect& frame) override;
    void orderOut() override;
    QString inputText() const override;
    void setOutput(const QString& text, bool copyEnabled) override;

    // Puts the result on the clipboard, when there is one to copy.
    void copyQuickResult();

    QLineEdit* quickInput() const { return quickInput_; }
    QLineEdit* quickOutput() const { return quickOutput_; }
    QToolButton* quickCopyButton() const { return quickCopyButton_; }
    QToolButton* quickScreenshotButton() const { return quickScreenshotButton_; }
    bool isCutOut() const { return shape_.cutOut(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // A plain field unless one is given.
    QLineEdit* makeField(const QRect& geometry, int pixelSize, QLineEdit* field = nullptr);

    const Screens& screens_;
    FoldingPalette palette_;
    PanelShape shape_;
    Actions actions_;
    QLineEdit* quickInput_ = nullptr;
    QLineEdit* quickOutput_ = nullptr;
    QToolButton* quickCopyButton_ = nullptr;
    QToolButton* quickScreenshotButton_ = nullptr;
};

}  // namespace pilo
