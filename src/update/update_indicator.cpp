/*
 * Shows the toolbar update button only in the ready state, with a tooltip naming the downloaded
 * version. While the button is shown and reduce-motion is off, a looping four-second animation
 * wiggles it sideways from its resting x. Switching reduce-motion on, losing the button or leaving
 * the ready state stops the animation, and the parent layout is then invalidated. showUpdateAlert
 * opens a warning box with one button that deletes itself when closed.
 */
#include "update/update_indicator.h"

#include "platform/desktop_input.h"
#include "platform/widgets/alert_width.h"
#include "platform/literal_text.h"

#include <QLayout>
#include <QMessageBox>
#include <QToolButton>
#include <QVariantAnimation>

#include <array>
#include <memory>

namespace pilo {

namespace {

// A short wiggle at the start of every four seconds: offsets in pixels at fractions of it.
constexpr std::array<std::pair<double, double>, 7> kWiggleFrames{
    {{0.0, 0}, {0.02, 2}, {0.04, -2}, {0.06, 1}, {0.08, -1}, {0.1, 0}, {1.0, 0}}};

double wiggleOffset(double progress) {
    for (std::size_t i = 1; i < kWiggleFrames.size(); ++i) {
        const auto [t0, v0] = kWiggleFrames[i - 1];
        const auto [t1, v1] = kWiggleFrames[i];
        if (progress <= t1) {
            const double f = (progress - t0) / (t1 - t0);
            const double eased = f * f * (3 - 2 * f);  // ease in and out
            return v0 + (v1 - v0) * eased;
        }
    }
    // Reached only for progress above 1.0.
    return 0;
}

}  // namespace

UpdateIndicator::UpdateIndicator(DesktopInput& desktop, QObject* parent)
    : QObject(parent), desktop_(desktop) {}

void UpdateIndicator::attach(QToolButton* button) {
    button_ = button;
}

void UpdateIndicator::show(UpdateState state, const std::optional<QString>& version) {
    available_ = state == UpdateState::ready;
    if (button_) button_->setVisible(available_);
    refreshWiggle();
    // Without an attached button, only the availability is recorded.
    if (!button_) return;
    button_->setEnabled(available_);
    // When no version is given, the tooltip starts with a bare "v".
    button_->setToolTip(literalText(QStringLiteral("v") + version.value_or(QString()) +
                                    QStringLiteral(" 已下载，点击更新并重启")));
}

void UpdateIndicator::refreshWiggle() {
    QToolButton* button = button_;
    if (!button || !available_ || desktop_.reduceMotion()) {
        if (wiggle_) {
            wiggle_->stop();
            delete wiggle_;
        }
        // Invalidating the parent layout makes it place the button again after the wiggle has
        // moved it.
        if (button && button->parentWidget() && button->parentWidget()->layout()) {
            button->parentWidget()->layout()->invalidate();
        }
        return;
    }
    if (wiggle_) return;
    // Parented to the button, so the animation is destroyed together with it.
    auto* wiggle = new QVariantAnimation(button);
    wiggle->setStartValue(0.0);
    wiggle->setEndValue(1.0);
    wiggle->setDuration(4000);
    wiggle->setLoopCount(-1);
    QPointer<QToolButton> target(button);
    // Shared by every call of the lambda so that the resting x survives between frames.
    auto base = std::make_shared<int>(button->x());
    QObject::connect(wiggle, &QVariantAnimation::valueChanged, button,
                     [this, target, base](const QVariant& value) {
                         if (!target) return;
                         // Switched on while it wiggles: it stops at once.
                         if (desktop_.reduceMotion()) {
                             refreshWiggle();
                             return;
                         }
                         const double offset = wiggleOffset(value.toDouble());
                         // At each zero-offset frame, the current x becomes the new base, so a
                         // layout change between wiggles is kept.
                         if (offset == 0) *base = target->x();
                         target->move(*base + qRound(offset), target->y());
                     });
    wiggle_ = wiggle;
    wiggle->start();
}

void showUpdateAlert(QWidget* parent, const QString& message, const QString& informativeText) {
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("墨舟"), message,
                                  QMessageBox::NoButton, parent);
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(literalText(informativeText));
    alert->addButton(QStringLiteral("好"), QMessageBox::AcceptRole);
    widenForTitle(*alert);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the box without blocking the caller.
    alert->open();
}

}  // namespace pilo
