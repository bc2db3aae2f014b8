/*
 * Holds the translation window's state and derives from it everything the window shows. Each edit
 * bumps the revision and each request, window or quick, bumps the request counter; a result is
 * applied only when its ticket still carries the latest request number and the current revision.
 * Callers change state through these methods, then read view().
 */
#include "app/translation_flow.h"

#include "app/translation_limits.h"
#include "app/translation_texts.h"
#include "platform/unicode_text.h"

namespace pilo {

TranslationFlow::TranslationFlow() : direction_(translationDirection(QString())) {}

void TranslationFlow::textDidChange(const QString& source) {
    // Any ticket taken before this edit will finish as edited.
    ++revision_;
    source_ = source;
    rawOutput_.clear();
    output_.clear();
    // The direction follows the text as typed; a request fixes it again from the trimmed text.
    direction_ = translationDirection(source);
    if (scalarCount(source) <= kMaxSourceScalars) {
        // While busy the translating status stays; otherwise the hint replaces any earlier
        // message, including the too-long one.
        if (!busy_) setStatus(translation_texts::kHint, false);
    } else {
        setStatus(translation_texts::kTooLong, true);
    }
}

std::optional<TranslationFlow::Ticket> TranslationFlow::performTranslation(bool serviceAvailable) {
    if (!blockers_.isEmpty()) return std::nullopt;
    const QString text = source_.trimmed();
    // Blank text sends nothing; the length is measured on the untrimmed source, as the counter
    // shows it.
    if (text.isEmpty() || scalarCount(source_) > kMaxSourceScalars) return std::nullopt;
    if (!serviceAvailable) {
        setStatus(translation_texts::kNoServiceClient, true);
        return std::nullopt;
    }
    // Example: with counter 4 and revision 7 the ticket is {5, 7}; an edit before the answer makes
    // the revision 8, and finish returns edited.
    Ticket ticket{++translationRequestID_, revision_, text, translationDirection(text)};
    direction_ = ticket.direction;
    busy_ = true;
    quickOwnsBusy_ = false;
    rawOutput_.clear();
    output_.clear();
    setStatus(translation_texts::kTranslating, false);
    return ticket;
}

TranslationFlow::Finish TranslationFlow::finish(const Result<QString>& result,
                                                const Ticket& ticket) {
    // A newer window or quick request took the counter; busy belongs to it and stays untouched.
    if (ticket.requestID != translationRequestID_) return Finish::superseded;
    busy_ = false;
    quickOwnsBusy_ = false;
    // The text changed after sending: the result is dropped, but busy ends.
    if (ticket.revision != revision_) {
        setStatus(translation_texts::kEdited, false);
        return Finish::edited;
    }
    if (!result.ok()) {
        setStatus(result.error().localizedDescription(), true);
        return Finish::failed;
    }
    rawOutput_ = result.value();
    output_ = applyCapitalization(rawOutput_, capitalization_);
    setStatus(translation_texts::kTranslated, false);
    return Finish::translated;
}

void TranslationFlow::restoreOutput(const QString& raw) {
    rawOutput_ = raw;
    output_ = applyCapitalization(rawOutput_, capitalization_);
}

void TranslationFlow::setCapitalization(CapitalizationStyle style) {
    capitalization_ = style;
    // With no result there is nothing to restyle; the style waits for the next result.
    if (!rawOutput_.isEmpty()) output_ = applyCapitalization(rawOutput_, style);
}

int TranslationFlow::beginQuickTranslation() {
    busy_ = true;
    quickOwnsBusy_ = true;
    // Bumping the counter makes any window ticket in flight finish as superseded.
    return ++translationRequestID_;
}

bool TranslationFlow::finishQuickTranslation(int requestID) {
    if (requestID != translationRequestID_) return false;
    busy_ = false;
    quickOwnsBusy_ = false;
    return true;
}

void TranslationFlow::copied() {
    if (!output_.isEmpty()) setStatus(translation_texts::kCopied, false);
}

void TranslationFlow::setStatus(const QString& text, bool error) {
    status_ = text;
    statusIsError_ = error;
}

TranslationView TranslationFlow::view() const {
    const qsizetype scalars = scalarCount(source_);
    TranslationView view;
    view.direction = direction_;
    view.counterText = counterText(scalars);
    view.counterOverLimit = scalars > kMaxSourceScalars;
    view.status = status_;
    view.statusIsError = statusIsError_;
    view.translateEnabled = blockers_.isEmpty() && !isBlank(source_) && !view.counterOverLimit;
    // The window's own translation shows itself; a quick one is shown in the quick panel.
    const bool windowBusy = busy_ && !quickOwnsBusy_;
    view.translateTitle =
        windowBusy ? translation_texts::kTranslatingTitle : translation_texts::kTranslateTitle;
    view.spinning = windowBusy;
    view.output = output_;
    view.copyEnabled = !output_.isEmpty();
    return view;
}

}  // namespace pilo
