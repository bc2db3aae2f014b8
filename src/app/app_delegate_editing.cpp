// The typing and translating flow of the translation window.
#include "app/app_delegate.h"

#include "app/colors.h"
#include "app/editor.h"
#include "app/spinner.h"
#include "app/status_label.h"
#include "app/translation_window.h"
#include "app/white_title_button.h"
#include "folding/auto_collapse_controller.h"
#include "folding/quick_translation.h"
#include "folding/quick_translation_panel.h"
#include "platform/literal_text.h"
#include "platform/smoke_output.h"
#include "preferences/editor_shortcut.h"
#include "preferences/editor_shortcut_event.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

namespace pilo {

namespace {

// Copies the label's palette, replaces only the WindowText role and sets it back, so every other
// role is kept; the counter and the status line both use it.
void setLabelColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

}  // namespace

// Hands the editor's whole plain text to the flow, which holds the state, then redraws from the
// flow's view; does nothing before the window exists.
void AppDelegate::textDidChange() {
    if (!window_) return;
    flow_.textDidChange(window_->input->toPlainText());
    render();
}

// Redraws the whole window, not only the buttons, because every widget is driven from one view of
// the flow.
void AppDelegate::updateButtons() {
    render();
}

// Takes one TranslationView snapshot from the flow and writes each of its fields into the widgets,
// so what the window shows follows the flow's state after every call.
void AppDelegate::render() {
    if (!window_) return;
    const TranslationView view = flow_.view();
    // Headings and placeholders swap sides with the direction: for zhToEn the source is headed 中文
    // and the target ENGLISH; otherwise the reverse.
    const bool zhToEn = view.direction == TranslationDirection::zhToEn;
    window_->sourceHeading->setText(zhToEn ? QStringLiteral("中文") : QStringLiteral("ENGLISH"));
    window_->targetHeading->setText(zhToEn ? QStringLiteral("ENGLISH") : QStringLiteral("中文"));
    window_->input->setPlaceholder(zhToEn ? QStringLiteral("在这里输入中文…")
                                          : QStringLiteral("Type English here…"));
    window_->output->setPlaceholder(zhToEn ? QStringLiteral("英文翻译会显示在这里")
                                           : QStringLiteral("中文翻译会显示在这里"));
    window_->count->setText(view.counterText);
    // The counter turns red only when the view reports the text over its limit; otherwise it uses
    // the secondary label colour.
    setLabelColor(window_->count,
                  view.counterOverLimit ? colors::systemRed() : colors::secondaryLabel());
    // Only a changed text is set again, so a selection in the result survives.
    if (window_->output->toPlainText() != view.output) {
        window_->output->setPlainText(view.output);
        window_->output->viewport()->update();
    }
    // Start or stop is called on every render, not only when the spinning state changes.
    if (view.spinning) {
        window_->spinner->start();
    } else {
        window_->spinner->stop();
    }
    window_->zovizadudButton->setText(view.translateTitle);
    window_->zovizadudButton->setEnabled(view.translateEnabled);
    window_->copyButton->setEnabled(view.copyEnabled);
    // The label gets the full text and the tooltip gets its literalText form, so the whole message
    // can still be read from the tooltip.
    window_->status->setFullText(view.status);
    window_->status->setToolTip(literalText(view.status));
    setLabelColor(window_->status,
                  view.statusIsError ? colors::systemRed() : colors::secondaryLabel());
}

// Asks the flow for a ticket, telling it whether a gateway exists; the flow decides whether a
// request may start. render runs before the ticket check, so a refused request still shows its new
// status.
void AppDelegate::performTranslation() {
    if (!window_) return;
    const std::optional<TranslationFlow::Ticket> ticket =
        flow_.performTranslation(gateway_ != nullptr);
    render();
    if (!ticket) return;
    if (quick_) quick_->windowTranslationStarted();
    if (autoCollapse_) autoCollapse_->resetIdle();
    // The gateway's callback may arrive after this object is gone: the QPointer makes it do
    // nothing then. The ticket is copied into the lambda, so it outlives the local optional.
    QPointer<AppDelegate> self(this);
    gateway_->zovizadud(ticket->text, ticket->direction,
                        [self, ticket = *ticket](const Result<QString>& result) {
                            if (self) self->finish(result, ticket);
                        });
}

// The flow matches the result against the ticket it issued; a superseded outcome returns before
// the idle timer or the widgets are touched, so a reply to an older request never overwrites a
// newer one.
void AppDelegate::finish(const Result<QString>& result, const TranslationFlow::Ticket& ticket) {
    const TranslationFlow::Finish outcome = flow_.finish(result, ticket);
    if (outcome == TranslationFlow::Finish::superseded) return;
    if (autoCollapse_) autoCollapse_->resetIdle();
    render();
    // Only a translated outcome prints the smoke line, using the flow's rawOutput.
    if (outcome == TranslationFlow::Finish::translated) {
        smoke::printIfEnabled(QStringLiteral("TRANSLATION_OK: ") + flow_.rawOutput());
    }
}

void AppDelegate::copyResult() {
    // Nothing is copied before the window exists or while the result document is empty.
    if (!window_ || window_->output->document()->isEmpty()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(window_->output->toPlainText());
    // The flow is told of the copy so its view can report it, and render shows that at once.
    flow_.copied();
    render();
}

// The status is stored in the flow rather than set on the label, so later renders keep it instead
// of overwriting it.
void AppDelegate::setStatus(const QString& text, bool error) {
    flow_.setStatus(text, error);
    render();
}

// Returns true when the key is consumed. The translate shortcut is checked first, so if both
// shortcuts match the same keys, translation wins.
bool AppDelegate::handleEditorKey(QKeyEvent* event) {
    if (matchesShortcut(*event, zovizadudShortcut())) {
        performTranslation();
        return true;
    }
    if (matchesShortcut(*event, newlineShortcut())) {
        // The line break is inserted only while the input editor has focus, but the key is
        // consumed either way.
        if (window_ && QApplication::focusWidget() == window_->input) {
            window_->input->insertPlainText(QStringLiteral("\n"));
        }
        return true;
    }
    // No unconfigured Return combination may insert a line break.
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void AppDelegate::shortcutsDidChange() {
    refreshShortcutTooltips();
}

// Tooltips are built from the current shortcut labels, for example 翻译（label）; the same screenshot
// text goes to the window button and the quick panel button.
void AppDelegate::refreshShortcutTooltips() {
    if (!window_) return;
    window_->zovizadudButton->setToolTip(QStringLiteral("翻译（") + zovizadudShortcut().label() +
                                         QStringLiteral("）"));
    const QString screenshotToolTip =
        QStringLiteral("截屏翻译（") + screenshotShortcut().label() + QStringLiteral("）");
    window_->screenshotButton->setToolTip(screenshotToolTip);
    // The quick panel is built once and kept: its button follows too.
    if (quick_) {
        // The quick controller hands out its panel as a base type; only a QuickTranslationPanel
        // has the screenshot button, so any other view is skipped.
        if (auto* panel = dynamic_cast<QuickTranslationPanel*>(quick_->panel())) {
            panel->quickScreenshotButton()->setToolTip(screenshotToolTip);
        }
    }
}

}  // namespace pilo
