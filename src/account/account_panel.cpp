/*
 * Builds the account panel's widgets once, in the constructor, and afterwards only updates them.
 * setView fills the phone, subtitle, badge and button states, and setMessage fills the message
 * line. The public widget pointers let the caller connect the buttons. Colours come from the
 * AccountLook copied into look_: labels get them through palettes, and the flat buttons through
 * style sheets. The layout has a fixed size, with a spacer pinning the width to kContentWidth and
 * the height following the rows, and it is activated at the end of the constructor so the panel
 * has its size before it first shows.
 */
#include "account/account_panel.h"

#include "account/account_texts.h"
#include "platform/widgets/pixel_font.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace pilo {

namespace texts = account_texts;

namespace {

// Sets both WindowText and ButtonText, so the same helper colours labels and buttons. Any other
// palette roles the widget already has are left as they are.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// The account symbol drawn at the size it is shown, from the same shapes as the window's
// 16-point account icon, so it stays sharp at 52 points.
class AccountSymbol : public QWidget {
  public:
    AccountSymbol(const QColor& tint, QWidget* parent) : QWidget(parent), tint_(tint) {
        setFixedSize(52, 52);
        setAccessibleName(texts::kAccountName);
    }

  protected:
    // Draws on a 16-by-16 grid that is scaled to the widget's size, so the pen width scales with
    // it. At 52 points the factor is 52 / 16 = 3.25, which makes the 1.1 pen about 3.6 points
    // wide. The shapes are an outer circle, a head circle above the centre and a shoulder curve
    // that is symmetric around x = 8.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(width() / 16.0, height() / 16.0);
        QPen pen(tint_, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        painter.drawEllipse(QPointF(8, 6.5), 2.2, 2.2);
        QPainterPath shoulders(QPointF(4, 12.6));
        shoulders.cubicTo(QPointF(4.9, 10.9), QPointF(6.3, 10.1), QPointF(8, 10.1));
        shoulders.cubicTo(QPointF(9.7, 10.1), QPointF(11.1, 10.9), QPointF(12, 12.6));
        painter.drawPath(shoulders);
    }

  private:
    QColor tint_;
};

// A flat, underlined text button for the footer links. The style sheet colour takes effect instead
// of the palette, which is why setTextColor is not used here.
QPushButton* linkButton(const QString& text, const QColor& color, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(pixelFont(12));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; "
                                         "text-decoration: underline; }")
                              .arg(color.name()));
    return button;
}

}  // namespace

// The window hints leave only a title and a close button, with no minimise or maximise. The panel
// is a top-level window even when it has a parent.
AccountPanel::AccountPanel(const AccountLook& look, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      look_(look) {
    setWindowTitle(texts::kPanelTitle);
    setWindowIcon(look_.appIcon);
    // Whatever has no font of its own inherits a pixel size too.
    setFont(pixelFont(13));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, look_.background);
    setPalette(palette);

    // Rows are stacked top to bottom: the header, a separator, the phone row, a separator, the
    // password row, a separator, the message line, the footer, the caption and the width spacer.
    auto* stackLayout = new QVBoxLayout(this);
    stackLayout->setContentsMargins(24, 24, 24, 20);
    stackLayout->setSpacing(18);
    // The panel's size follows its rows: no empty space under the last one.
    stackLayout->setSizeConstraint(QLayout::SetFixedSize);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(14);
    headerRow->addWidget(new AccountSymbol(look_.green, header));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto* title = new QLabel(texts::kAccountName, header);
    title->setFont(pixelFont(20, QFont::DemiBold));
    setTextColor(title, look_.ink);
    // Stays empty until the first setView. The same holds for accountBadge and accountPhone.
    accountSubtitle = new QLabel(header);
    accountSubtitle->setFont(pixelFont(13));
    setTextColor(accountSubtitle, look_.secondaryLabel);
    titles->addStretch(1);
    titles->addWidget(title);
    titles->addWidget(accountSubtitle);
    titles->addStretch(1);
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    accountBadge = new QLabel(header);
    accountBadge->setFont(pixelFont(12, QFont::Medium));
    setTextColor(accountBadge, look_.green);
    headerRow->addWidget(accountBadge);
    stackLayout->addWidget(header);

    stackLayout->addWidget(separator());
    accountPhone = new QLabel(this);
    // What the service or the keyring said is shown as text, never as markup.
    accountPhone->setTextFormat(Qt::PlainText);
    accountPhone->setFont(pixelFont(15));
    accountPhone->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextColor(accountPhone, look_.ink);
    stackLayout->addWidget(row(texts::kPhoneRow, accountPhone));
    stackLayout->addWidget(separator());
    accountPasswordButton = new QPushButton(texts::kPasswordButton, this);
    accountPasswordButton->setFlat(true);
    accountPasswordButton->setCursor(Qt::PointingHandCursor);
    accountPasswordButton->setFont(pixelFont(13));
    // The disabled colour is written with HexArgb so that any alpha in secondaryLabel survives,
    // since name() without arguments gives only #RRGGBB. The enabled green is written without
    // alpha.
    accountPasswordButton->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 0; }"
                       "QPushButton:disabled { color: %2; }")
            .arg(look_.green.name(), look_.secondaryLabel.name(QColor::HexArgb)));
    stackLayout->addWidget(row(texts::kPasswordRow, accountPasswordButton));
    stackLayout->addWidget(separator());

    accountMessage = new QLabel(this);
    accountMessage->setTextFormat(Qt::PlainText);
    accountMessage->setFont(pixelFont(12));
    accountMessage->setWordWrap(true);
    setTextColor(accountMessage, look_.systemRed);
    // Room for two lines, so the rows below do not move when a message comes and goes.
    accountMessage->setFixedHeight(QFontMetrics(accountMessage->font()).lineSpacing() * 2);
    accountMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stackLayout->addWidget(accountMessage);

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(10);
    serviceLink = linkButton(texts::kServiceLink, look_.green, footer);
    privacyLink = linkButton(texts::kPrivacyLink, look_.green, footer);
    footerRow->addWidget(serviceLink);
    footerRow->addWidget(privacyLink);
    footerRow->addStretch(1);
    accountLogoutButton = new QPushButton(texts::kLogoutButton, footer);
    accountLogoutButton->setFont(pixelFont(13));
    accountLogoutButton->setMinimumWidth(88);
    footerRow->addWidget(accountLogoutButton);
    stackLayout->addWidget(footer);

    auto* caption = new QLabel(texts::kCaption, this);
    caption->setFont(pixelFont(12));
    caption->setAlignment(Qt::AlignCenter);
    setTextColor(caption, look_.green);
    stackLayout->addWidget(caption);
    // Holds the panel at its width.
    const QMargins margins = stackLayout->contentsMargins();
    // With the 24-point left and right margins, the spacer is 450 − 24 − 24 = 402 wide. That makes
    // the whole panel exactly kContentWidth wide, whatever its rows ask for.
    stackLayout->addItem(new QSpacerItem(kContentWidth - margins.left() - margins.right(), 0,
                                         QSizePolicy::Fixed, QSizePolicy::Fixed));
    // Sized now, so that it can be placed before it first shows.
    stackLayout->activate();
}

// The label goes to the left and the control is pushed to the right by the stretch. The control is
// reparented into the row, so it can be created with any parent beforehand.
QWidget* AccountPanel::row(const QString& title, QWidget* control) {
    auto* line = new QWidget(this);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* label = new QLabel(title, line);
    label->setFont(pixelFont(13));
    setTextColor(label, look_.secondaryLabel);
    layout->addWidget(label);
    layout->addStretch(1);
    control->setParent(line);
    layout->addWidget(control);
    return line;
}

// A one-point line filled with the look's separator colour through its Window palette role. It
// needs autoFillBackground, or the colour is never painted.
QWidget* AccountPanel::separator() {
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, look_.separator);
    line->setPalette(palette);
    return line;
}

// Only copies the view onto the widgets. Masking the phone and working out which buttons are
// enabled happen in renderAccount before this call.
void AccountPanel::setView(const AccountView& view) {
    accountPhone->setText(view.phone);
    accountSubtitle->setText(view.subtitle);
    accountBadge->setText(view.badge);
    accountPasswordButton->setEnabled(view.passwordEnabled);
    accountLogoutButton->setEnabled(view.logoutEnabled);
}

// Only the colour depends on error; an empty text clears the line while keeping its two-line
// height.
void AccountPanel::setMessage(const QString& text, bool error) {
    accountMessage->setText(text);
    setTextColor(accountMessage, error ? look_.systemRed : look_.green);
}

// Changing a window flag hides the widget in Qt, so the window is shown again only when it was
// visible before. Returning early when the flag already matches avoids that hide-and-show flicker.
void AccountPanel::setStaysOnTop(bool onTop) {
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) show();
}

// Only a bare Escape hides the panel; Escape with a modifier and all other keys go on to QWidget's
// usual handling.
void AccountPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace pilo
