// The typing and translating flow of the translation window.
#include "app/app_delegate.h"

#include "app/colors.h"
#include "app/editor.h"
#include "app/spinner.h"
#include "app/status_label.h"
#include "app/translation_limits.h"
#include "app/translation_window.h"
#include "app/white_title_button.h"
#include "platform/smoke_output.h"
#include "platform/unicode_text.h"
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

const QString kHint = QStringLiteral("输入中文，表达简单一点。");

void setLabelColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QString trimmedSource(const QString& text) {
    return text.trimmed();
}

}  // namespace

void AppDelegate::textDidChange() {
    if (!window_) return;
    ++revision_;
    rawOutput_.clear();
    window_->output->clear();
    const QString text = window_->input->toPlainText();
    updateDirectionLabels(translationDirection(text));
    const qsizetype scalars = scalarCount(text);
    window_->count->setText(counterText(scalars));
    setLabelColor(window_->count,
                  scalars > kMaxSourceScalars ? colors::systemRed() : colors::secondaryLabel());
    if (scalars <= kMaxSourceScalars) {
        if (!busy_) setStatus(kHint, false);
    } else {
        setStatus(QStringLiteral("文字超过 3000 字，请缩短后翻译。"), true);
    }
    updateButtons();
}

void AppDelegate::updateDirectionLabels(TranslationDirection direction) {
    if (!window_) return;
    const bool zhToEn = direction == TranslationDirection::zhToEn;
    window_->sourceHeading->setText(zhToEn ? QStringLiteral("中文") : QStringLiteral("ENGLISH"));
    window_->targetHeading->setText(zhToEn ? QStringLiteral("ENGLISH") : QStringLiteral("中文"));
    window_->input->setPlaceholder(zhToEn ? QStringLiteral("在这里输入中文…")
                                          : QStringLiteral("Type English here…"));
    window_->output->setPlaceholder(zhToEn ? QStringLiteral("英文翻译会显示在这里")
                                           : QStringLiteral("中文翻译会显示在这里"));
}

void AppDelegate::updateButtons() {
    if (!window_) return;
    const QString text = window_->input->toPlainText();
    const bool translatable = !isBlank(text) && scalarCount(text) <= kMaxSourceScalars;
    window_->zovizadudButton->setEnabled(!accountChanging_ && !updateInstalling_ &&
                                         !screenshotInProgress_ && translatable);
    window_->copyButton->setEnabled(!window_->output->document()->isEmpty());
}

void AppDelegate::performTranslation() {
    if (screenshotInProgress_ || updateInstalling_ || accountChanging_ || !window_) return;
    const QString source = window_->input->toPlainText();
    const QString text = trimmedSource(source);
    if (text.isEmpty()) return;
    if (scalarCount(source) > kMaxSourceScalars) return;
    if (!gateway_) {
        setStatus(QStringLiteral("服务连接失败，请重新打开墨舟。"), true);
        return;
    }
    const int requestID = ++translationRequestID_;
    const int requestRevision = revision_;
    const TranslationDirection direction = translationDirection(text);
    updateDirectionLabels(direction);

    busy_ = true;
    rawOutput_.clear();
    window_->output->clear();
    window_->spinner->start();
    window_->zovizadudButton->setText(QStringLiteral("翻译中…"));
    setStatus(QStringLiteral("正在翻译…"), false);
    updateButtons();

    QPointer<AppDelegate> self(this);
    gateway_->zovizadud(text, direction,
                        [self, requestID, requestRevision](const Result<QString>& result) {
                            if (!self || self->translationRequestID_ != requestID) return;
                            self->finish(result, requestRevision);
                        });
}

void AppDelegate::finish(const Result<QString>& result, int requestRevision) {
    if (!window_) return;
    busy_ = false;
    window_->spinner->stop();
    window_->zovizadudButton->setText(QStringLiteral("翻译"));
    if (requestRevision != revision_) {
        setStatus(QStringLiteral("内容已更改，请重新翻译。"), false);
    } else if (!result.ok()) {
        setStatus(result.error().localizedDescription(), true);
    } else {
        rawOutput_ = result.value();
        window_->output->setPlainText(applyCapitalization(rawOutput_));
        window_->output->viewport()->update();
        setStatus(QStringLiteral("翻译完成"), false);
        smoke::printIfEnabled(QStringLiteral("TRANSLATION_OK: ") + rawOutput_);
    }
    updateButtons();
}

void AppDelegate::copyResult() {
    if (!window_ || window_->output->document()->isEmpty()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(window_->output->toPlainText());
    setStatus(QStringLiteral("已复制"), false);
}

void AppDelegate::setStatus(const QString& text, bool error) {
    statusText_ = text;
    statusIsError_ = error;
    if (!window_) return;
    window_->status->setFullText(text);
    window_->status->setToolTip(text);
    setLabelColor(window_->status, error ? colors::systemRed() : colors::secondaryLabel());
}

QString AppDelegate::applyCapitalization(const QString& text) const {
    return pilo::applyCapitalization(text, capitalization_);
}

QString AppDelegate::capitalizationLabel(CapitalizationStyle style) {
    return pilo::capitalizationLabel(style);
}

bool AppDelegate::handleEditorKey(QKeyEvent* event) {
    if (matchesShortcut(*event, zovizadudShortcut())) {
        performTranslation();
        return true;
    }
    if (matchesShortcut(*event, newlineShortcut())) {
        if (window_ && QApplication::focusWidget() == window_->input) {
            window_->input->insertPlainText(QStringLiteral("\n"));
        }
        return true;
    }
    // No unconfigured Return combination may insert a line break.
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void AppDelegate::refreshShortcutTooltips() {
    if (!window_) return;
    window_->zovizadudButton->setToolTip(QStringLiteral("翻译（") + zovizadudShortcut().label() +
                                         QStringLiteral("）"));
    window_->screenshotButton->setToolTip(QStringLiteral("截屏翻译（") +
                                          screenshotShortcut().label() + QStringLiteral("）"));
}

}  // namespace pilo
