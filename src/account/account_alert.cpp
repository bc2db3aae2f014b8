#include "account/account_alert.h"

#include "account/account_look.h"
#include "platform/widgets/alert_width.h"
#include "platform/widgets/pixel_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pilo {

AccountAlert::AccountAlert(const AccountLook& look, const QString& message,
                           const QString& informativeText, const QStringList& buttons,
                           QWidget* parent)
    : QDialog(parent), mistakeColor_(look.systemRed) {
    setWindowTitle(message);
    setModal(true);
    // Whatever has no font of its own inherits a pixel size too.
    setFont(pixelFont(13));
    // An alert can be answered or closed, not minimised, maximised or resized.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* outer = new QHBoxLayout(this);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->setContentsMargins(20, 20, 20, 16);
    outer->setSpacing(16);
    auto* icon = new QLabel(this);
    icon->setPixmap(look.appIcon.pixmap(QSize(56, 56), devicePixelRatioF()));
    icon->setFixedSize(56, 56);
    outer->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    outer->addLayout(column, 1);
    text_ = new QVBoxLayout;
    text_->setSpacing(8);
    column->addLayout(text_);

    auto* heading = new QLabel(message, this);
    heading->setObjectName(QStringLiteral("message"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(pixelFont(14, QFont::DemiBold));
    heading->setWordWrap(true);
    // The title repeats the message: the alert is wide enough for the window manager to show it
    // whole beside the title bar's buttons.
    const QMargins margins = outer->contentsMargins();
    heading->setMinimumWidth(widthForTitle(*this) - margins.left() - margins.right() -
                             icon->width() - outer->spacing());
    text_->addWidget(heading);
    if (!informativeText.isEmpty()) {
        auto* informative = new QLabel(informativeText, this);
        informative->setObjectName(QStringLiteral("informative"));
        // It may hold the stored phone: text, never markup.
        informative->setTextFormat(Qt::PlainText);
        informative->setFont(pixelFont(12));
        informative->setWordWrap(true);
        // Wraps within the accessory's width rather than stretching the alert, and no
        // narrower than a comfortable line when there is no accessory.
        informative->setMinimumWidth(300);
        informative->setMaximumWidth(360);
        text_->addWidget(informative);
    }

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    column->addSpacing(4);
    column->addLayout(row);
    // Right to left by importance: the first button ends up rightmost.
    for (int i = int(buttons.size()) - 1; i >= 0; --i) {
        auto* button = new QPushButton(buttons[i], this);
        button->setFont(pixelFont(13));
        button->setMinimumWidth(84);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] {
            if (check_ && !check_(i)) return;
            pressed_ = i;
            accept();
        });
        row->addWidget(button);
        buttons_.prepend(button);
    }
    if (!buttons_.isEmpty()) buttons_.first()->setDefault(true);
}

void AccountAlert::setAccessory(QWidget* accessory) {
    accessory->setParent(this);
    text_->addSpacing(4);
    text_->addWidget(accessory);
}

void AccountAlert::showMistake(QWidget* field, const QString& message) {
    QWidget* holder = field->parentWidget();
    auto* layout = holder != nullptr ? qobject_cast<QBoxLayout*>(holder->layout()) : nullptr;
    if (!mistake_) {
        mistake_ = new QLabel(this);
        mistake_->setObjectName(QStringLiteral("mistake"));
        mistake_->setTextFormat(Qt::PlainText);
        mistake_->setFont(pixelFont(12));
        mistake_->setWordWrap(true);
        QPalette palette = mistake_->palette();
        palette.setColor(QPalette::WindowText,
                         mistakeColor_.isValid() ? mistakeColor_ : QColor(255, 59, 48));
        mistake_->setPalette(palette);
    }
    if (layout != nullptr && layout->indexOf(field) >= 0) {
        layout->removeWidget(mistake_);
        mistake_->setParent(holder);
        layout->insertWidget(layout->indexOf(field) + 1, mistake_);
    } else {
        // A field that is the accessory itself: the message goes right under it.
        text_->removeWidget(mistake_);
        mistake_->setParent(this);
        text_->insertWidget(text_->indexOf(field) + 1, mistake_);
    }
    mistake_->setText(message);
    mistake_->show();
    field->setFocus();
}

int AccountAlert::run() {
    pressed_ = -1;
    exec();
    return pressed_;
}

}  // namespace pilo
