/*
 * Connects a TranslationWindow to a TranslationFlow: widget signals and editor keys become flow
 * calls, and render copies the flow's view back into the widgets. Every change goes the same way,
 * flow first and render second. Methods that need the window return early while none is attached.
 * Requests go through the gateway the hooks supply, and results come back through finish, which
 * tells the hooks of every request's start and of each end that is not superseded.
 */
#include "app/translation_window_controller.h"

#include "app/colors.h"
#include "app/editor.h"
#include "app/spinner.h"
#include "app/status_label.h"
#include "app/translation_window.h"
#include "app/white_title_button.h"
#include "platform/dispatch.h"
#include "platform/literal_text.h"
#include "platform/smoke_output.h"
#include "preferences/editor_shortcut.h"
#include "preferences/editor_shortcut_event.h"
#include "preferences/shortcuts_controller.h"
#include "translation/gateway.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace pilo {

namespace {

// Changes only the text role, keeping the rest of the label's palette.
void setLabelColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

}  // namespace

TranslationWindowController::TranslationWindowController(TranslationFlow& flow,
                                                         const ShortcutsController& shortcuts,
                                                         Hooks hooks, QObject* parent)
    : QObject(parent), flow_(flow), shortcuts_(shortcuts), hooks_(std::move(hooks)) {}

void TranslationWindowController::attach(TranslationWindow* window) {
    window_ = window;
    window->input->keyHandler =
        dispatch::bound(this, false, [this](QKeyEvent* event) { return handleEditorKey(event); });
    // The output shares the handler, so the translate shortcut works there too; the newline
    // shortcut inserts only into the input.
    window->output->keyHandler = window->input->keyHandler;
    // textChanged fires for every change of the input, including one made by code, so the flow
    // always sees the current text.
    connect(window->input, &QPlainTextEdit::textChanged, this,
            &TranslationWindowController::textDidChange);
    connect(window->zovizadudButton, &QPushButton::clicked, this,
            &TranslationWindowController::performTranslation);
    connect(window->copyButton, &QToolButton::clicked, this,
            &TranslationWindowController::copyResult);
}

void TranslationWindowController::textDidChange() {
    if (!window_) return;
    flow_.textDidChange(window_->input->toPlainText());
    render();
}

void TranslationWindowController::render() {
    if (!window_) return;
    const TranslationView view = flow_.view();
    const bool zhToEn = view.direction == TranslationDirection::zhToEn;
    // Headings and placeholders follow the detected direction; for English input the cards swap
    // their labels.
    window_->sourceHeading->setText(zhToEn ? QStringLiteral("中文") : QStringLiteral("ENGLISH"));
    window_->targetHeading->setText(zhToEn ? QStringLiteral("ENGLISH") : QStringLiteral("中文"));
    window_->input->setPlaceholder(zhToEn ? QStringLiteral("在这里输入中文…")
                                          : QStringLiteral("Type English here…"));
    window_->output->setPlaceholder(zhToEn ? QStringLiteral("英文翻译会显示在这里")
                                           : QStringLiteral("中文翻译会显示在这里"));
    window_->count->setText(view.counterText);
    setLabelColor(window_->count,
                  view.counterOverLimit ? colors::systemRed() : colors::secondaryLabel());
    // Only a changed text is set again, so a selection in the result survives.
    if (window_->output->toPlainText() != view.output) {
        window_->output->setPlainText(view.output);
        window_->output->viewport()->update();
    }
    if (view.spinning) {
        window_->spinner->start();
    } else {
        window_->spinner->stop();
    }
    window_->zovizadudButton->setText(view.translateTitle);
    window_->zovizadudButton->setEnabled(view.translateEnabled);
    window_->copyButton->setEnabled(view.copyEnabled);
    window_->status->setFullText(view.status);
    // The tooltip carries the whole status, which the label may have elided.
    window_->status->setToolTip(literalText(view.status));
    setLabelColor(window_->status,
                  view.statusIsError ? colors::systemRed() : colors::secondaryLabel());
}

void TranslationWindowController::performTranslation() {
    if (!window_) return;
    Gateway* gateway = hooks_.gateway();
    const std::optional<TranslationFlow::Ticket> ticket =
        flow_.performTranslation(gateway != nullptr);
    // Renders even without a ticket, so a status the flow just set is shown.
    render();
    if (!ticket) return;
    hooks_.translationStarted();
    gateway->zovizadud(
        ticket->text, ticket->direction,
        dispatch::bound(this, [this, ticket = *ticket](const Result<QString>& result) {
            finish(result, ticket);
        }));
}

void TranslationWindowController::finish(const Result<QString>& result,
                                         const TranslationFlow::Ticket& ticket) {
    const TranslationFlow::Finish outcome = flow_.finish(result, ticket);
    // A superseded result belongs to a newer request: no hook, no render.
    if (outcome == TranslationFlow::Finish::superseded) return;
    hooks_.translationFinished();
    render();
    if (outcome == TranslationFlow::Finish::translated) {
        // Prints the raw result, before capitalisation, when smoke output is enabled.
        smoke::printIfEnabled(QStringLiteral("TRANSLATION_OK: ") + flow_.rawOutput());
    }
}

void TranslationWindowController::copyResult() {
    if (!window_ || window_->output->document()->isEmpty()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(window_->output->toPlainText());
    // The flow reports the copy only when it has output, matching the check above.
    flow_.copied();
    render();
}

void TranslationWindowController::setStatus(const QString& text, bool error) {
    flow_.setStatus(text, error);
    render();
}

bool TranslationWindowController::handleEditorKey(QKeyEvent* event) {
    if (matchesShortcut(*event, shortcuts_.zovizadudShortcut())) {
        performTranslation();
        return true;
    }
    if (matchesShortcut(*event, shortcuts_.newlineShortcut())) {
        // In the output editor the newline shortcut is swallowed without inserting anything.
        if (window_ && QApplication::focusWidget() == window_->input) {
            window_->input->insertPlainText(QStringLiteral("\n"));
        }
        return true;
    }
    // No unconfigured Return combination may insert a line break.
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

QString TranslationWindowController::screenshotToolTip(const EditorShortcut& shortcut) {
    // The shortcut's label sits in full-width brackets after the action name.
    return QStringLiteral("截屏翻译（") + shortcut.label() + QStringLiteral("）");
}

void TranslationWindowController::refreshShortcutTooltips() {
    if (!window_) return;
    // The tooltips name the current shortcuts, so they go stale until this runs again after the
    // shortcuts change.
    window_->zovizadudButton->setToolTip(
        QStringLiteral("翻译（") + shortcuts_.zovizadudShortcut().label() + QStringLiteral("）"));
    window_->screenshotButton->setToolTip(screenshotToolTip(shortcuts_.screenshotShortcut()));
}

}  // namespace pilo
