#pragma once

#include "folding/folding_host.h"
#include "platform/error.h"
#include "platform/geometry.h"
#include "translation/capitalization_style.h"
#include "translation/translation_direction.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace pilo {

class FoldedHandleView;
class Screens;

// What the quick panel shares with the translation window: the flags that forbid translating,
// the service client, and the one request counter that decides who owns `busy`.
class QuickTranslationHost {
  public:
    virtual ~QuickTranslationHost() = default;

    virtual bool busy() const = 0;
    virtual bool screenshotInProgress() const = 0;
    virtual bool updateInstalling() const = 0;
    virtual bool hasServiceClient() const = 0;
    virtual CapitalizationStyle capitalization() const = 0;

    // Takes the shared request counter over for a quick translation: a new request number
    // (whatever the window had in flight becomes stale), busy, the window's spinner stopped and
    // its button titled "翻译". Answers the new number.
    virtual int beginQuickRequest() = 0;
    // When the number is still the newest: busy cleared and the window's buttons updated, true.
    // Otherwise nothing changes (a newer request owns the state), false.
    virtual bool finishQuickRequest(int requestID) = 0;
    // The completion comes on the main thread, never after a newer translation started.
    virtual void translate(const QString& text, TranslationDirection direction,
                           std::function<void(Result<QString>)> completion) = 0;
};

// The panel's widgets as the quick translation drives them, in system coordinates.
class QuickPanelView {
  public:
    virtual ~QuickPanelView() = default;

    virtual bool isVisible() const = 0;
    virtual Rect frame() const = 0;
    // Placed, shown in front and given the keyboard.
    virtual void showAt(const Rect& frame) = 0;
    virtual void orderOut() = 0;
    virtual QString inputText() const = 0;
    virtual void setOutput(const QString& text, bool copyEnabled) = 0;
};

// The one-line translation panel beside the folded handle: when it opens and closes, where it
// goes, and its own translation with the staleness rules. Main thread only.
class QuickTranslationController : public QObject, public QuickPanelPresence {
    Q_OBJECT
  public:
    static inline const QString kLengthMessage = QStringLiteral("请输入 1–3000 字");
    static inline const QString kWaitMessage = QStringLiteral("请等待当前操作完成");
    static inline const QString kTranslatingMessage = QStringLiteral("翻译中…");
    static inline const QString kEditedMessage = QStringLiteral("内容已更改，请重新翻译");

    // The panel is built by `makePanel` on first hover and kept.
    QuickTranslationController(const Screens& screens, QuickTranslationHost& host,
                               const FoldedHandleView& handle,
                               std::function<std::unique_ptr<QuickPanelView>()> makePanel,
                               QObject* parent = nullptr);
    ~QuickTranslationController() override;

    void updateQuickPanel(double now, Point mouse, bool buttonsDown) override;
    void hideQuickPanel() override;
    bool isQuickPanelShown() const override { return panel_ && panel_->isVisible(); }
    void showQuickPanel();

    // The user edited the input.
    void quickInputDidChange();
    // Enter in the input.
    void zovizadudQuick();
    // The window started a translation of its own, which took the request counter over.
    void windowTranslationStarted() { quickBusy_ = false; }

    bool quickBusy() const { return quickBusy_; }
    int quickGeneration() const { return quickGeneration_; }
    const QString& output() const { return output_; }
    bool copyEnabled() const { return copyEnabled_; }
    // None until the first hover.
    QuickPanelView* panel() const { return panel_.get(); }

  private:
    void setQuickOutput(const QString& text, bool copyable);
    void finishQuick(const Result<QString>& result, int requestID, int generation,
                     const QString& text);

    const Screens& screens_;
    QuickTranslationHost& host_;
    const FoldedHandleView& handle_;
    std::function<std::unique_ptr<QuickPanelView>()> makePanel_;
    std::unique_ptr<QuickPanelView> panel_;

    bool quickBusy_ = false;
    int quickGeneration_ = 0;
    QString output_;
    bool copyEnabled_ = false;
};

}  // namespace pilo
