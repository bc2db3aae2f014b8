#pragma once

#include "app/translation_blockers.h"
#include "platform/error.h"
#include "translation/capitalization_style.h"
#include "translation/translation_direction.h"

#include <QString>

#include <optional>

namespace pilo {

// What the translation window shows; the controller applies it to the widgets.
struct TranslationView {
    TranslationDirection direction = TranslationDirection::zhToEn;
    QString counterText;
    bool counterOverLimit = false;
    QString status;
    bool statusIsError = false;
    bool translateEnabled = false;
    QString translateTitle;
    bool spinning = false;
    // Already capitalised.
    QString output;
    bool copyEnabled = false;
};

// The window's typing and translating rules: the revision of the text, the request counter,
// the busy state, the length limit, the blockers and what makes a result stale.
class TranslationFlow {
  public:
    // One translation handed to the service client.
    struct Ticket {
        int requestID = 0;
        int revision = 0;
        QString text;
        TranslationDirection direction = TranslationDirection::zhToEn;
    };
    enum class Finish { superseded, edited, failed, translated };

    TranslationFlow();

    void textDidChange(const QString& source);
    // Guards and busy state; none when there is nothing to send (the status may say why).
    std::optional<Ticket> performTranslation(bool serviceAvailable);
    // Applies the outcome of a ticket; a superseded ticket changes nothing.
    Finish finish(const Result<QString>& result, const Ticket& ticket);
    void copied();
    // A quick translation takes the request counter and the busy state over (whatever the
    // window had in flight becomes stale), without the window's spinner. Answers its number.
    int beginQuickTranslation();
    // False when a newer request owns the state; otherwise busy ends.
    bool finishQuickTranslation(int requestID);
    void setStatus(const QString& text, bool error);
    // A translation carried over from an earlier run (an update's restart).
    void restoreOutput(const QString& raw);

    // The translation on screen is shown again with the new style.
    void setCapitalization(CapitalizationStyle style);
    CapitalizationStyle capitalization() const { return capitalization_; }
    TranslationBlockers& blockers() { return blockers_; }
    const TranslationBlockers& blockers() const { return blockers_; }

    TranslationView view() const;
    bool busy() const { return busy_; }
    int revision() const { return revision_; }
    int translationRequestID() const { return translationRequestID_; }
    const QString& rawOutput() const { return rawOutput_; }
    const QString& source() const { return source_; }

  private:
    QString source_;
    TranslationDirection direction_ = TranslationDirection::zhToEn;
    int revision_ = 0;
    int translationRequestID_ = 0;
    bool busy_ = false;
    bool quickOwnsBusy_ = false;
    QString rawOutput_;
    QString output_;
    QString status_;
    bool statusIsError_ = false;
    CapitalizationStyle capitalization_ = CapitalizationStyle::unchanged;
    TranslationBlockers blockers_;
};

}  // namespace pilo
