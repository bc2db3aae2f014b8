#pragma once

#include "app/translation_flow.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QKeyEvent;

namespace pilo {

class EditorShortcut;
class Gateway;
class ShortcutsController;
class TranslationWindow;

// The translation window's presenter: shows the translation flow's state in the window's
// widgets, and turns typing, the editor keys and the buttons into the flow's operations.
class TranslationWindowController : public QObject {
    Q_OBJECT
  public:
    struct Hooks {
        std::function<Gateway*()> gateway;          // none until the service client started
        std::function<void()> translationStarted;   // the quick panel and the idle timer
        std::function<void()> translationFinished;  // the idle timer starts over
    };

    TranslationWindowController(TranslationFlow& flow, const ShortcutsController& shortcuts,
                                Hooks hooks, QObject* parent = nullptr);

    // Wires the window's editors and buttons of this controller and shows the flow's state.
    void attach(TranslationWindow* window);

    void textDidChange();
    void performTranslation();
    void copyResult();
    void setStatus(const QString& text, bool error);
    bool handleEditorKey(QKeyEvent* event);
    // Shows the translation flow's state in the window.
    void render();
    // The buttons' tooltips name the shortcuts in force.
    void refreshShortcutTooltips();
    static QString screenshotToolTip(const EditorShortcut& shortcut);

  private:
    void finish(const Result<QString>& result, const TranslationFlow::Ticket& ticket);

    TranslationFlow& flow_;
    const ShortcutsController& shortcuts_;
    Hooks hooks_;
    QPointer<TranslationWindow> window_;
};

}  // namespace pilo
