/*
 * Builds the quick panel widget: a frameless tool window of fixed size with an input field, a
 * result field, a copy button and a screenshot button. Their places are given from the bottom-left
 * and flipped by fromBottom. The controller drives it through showAt, orderOut, inputText and
 * setOutput. User actions go back through the Actions callbacks, each checked for being set before
 * it is called. PanelShape applies the outline on each showAt, and paintEvent fills the whole
 * rectangle only while the shape cuts the panel out.
 */
#include "folding/quick_translation_panel.h"

#include "folding/fold_geometry.h"
#include "platform/literal_text.h"
#include "platform/screens.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace pilo {

namespace {

constexpr qreal kPanelRadius = 12;
constexpr qreal kBoxRadius = 9;
// The panel height, used to flip each layout y from bottom-origin to top-origin.
constexpr int kHeight = static_cast<int>(kQuickPanelSize.height);

// The layout is given with the origin at the bottom-left; widgets take the top-left one.
QRect fromBottom(int x, int y, int width, int height) {
    // Example: a box at y 15 with height 42 gets its top at kHeight − 57.
    return {x, kHeight - y - height, width, height};
}

// The result field: a result longer than the field ends in "…" instead of running under the
// copy button. The whole result stays the field's text (selected and copied whole) and shows in
// its tooltip; with the focus in the field it scrolls as usual.
class ResultField : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;

    // Unfocused, the text is elided to textArea's width. Focused, the whole text is returned so
    // the field scrolls and edits normally.
    QString shownText() const {
        if (hasFocus()) return text();
        return fontMetrics().elidedText(text(), Qt::ElideRight, textArea().width());
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        const QString shown = shownText();
        // When the text fits, QLineEdit paints as usual, with selection and cursor. An empty field
        // also takes this path, so its placeholder still shows.
        if (shown == text()) return QLineEdit::paintEvent(event);
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(textArea(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

  private:
    // Where QLineEdit draws its text: inside its two-pixel side margins.
    QRect textArea() const {
        const QMargins margins = textMargins();
        return contentsRect().adjusted(2 + margins.left(), margins.top(), -2 - margins.right(),
                                       -margins.bottom());
    }
};

// The white boxes painted behind the fields, each field 12 px inside horizontally and 10 px above
// and below. For the output, the box spans x 248–476 while its field ends at 434, leaving 442–468
// for the copy button.
const QRect kInputBox = fromBottom(12, 15, 228, 42);
const QRect kOutputBox = fromBottom(248, 15, 228, 42);

}  // namespace

QuickTranslationPanel::QuickTranslationPanel(const Screens& screens, const DesktopInput& desktop,
                                             const FoldingPalette& palette, const QIcon& copyIcon,
                                             const QIcon& captureIcon,
                                             const QString& screenshotTooltip, Actions actions)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      screens_(screens),
      palette_(palette),
      shape_(*this, desktop),
      actions_(std::move(actions)) {
    setWindowTitle(QStringLiteral("墨舟 · 快速翻译"));
    // Tooltips, including the whole result's, show even while the panel is not the active window.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    resize(static_cast<int>(kQuickPanelSize.width), kHeight);

    quickInput_ = makeField(fromBottom(24, 25, 204, 22), 14);
    quickInput_->setPlaceholderText(kInputPlaceholder);
    quickInput_->setAccessibleName(kInputPlaceholder);
    // Any text change, typed or set, tells the controller, which clears the stale output.
    connect(quickInput_, &QLineEdit::textChanged, this, [this] {
        if (actions_.inputChanged) actions_.inputChanged();
    });
    connect(quickInput_, &QLineEdit::returnPressed, this, [this] {
        if (actions_.translate) actions_.translate();
    });

    // The ResultField is styled like the input, with a 15 px font. Passing it in lets makeField
    // skip building a plain QLineEdit.
    quickOutput_ = makeField(fromBottom(260, 25, 174, 22), 15, new ResultField(this));
    quickOutput_->setPlaceholderText(kOutputPlaceholder);
    quickOutput_->setAccessibleName(kOutputPlaceholder);
    quickOutput_->setReadOnly(true);

    quickCopyButton_ = new QToolButton(this);
    quickCopyButton_->setGeometry(fromBottom(442, 24, 26, 24));
    quickCopyButton_->setAutoRaise(true);
    quickCopyButton_->setIcon(copyIcon);
    quickCopyButton_->setIconSize(QSize(16, 16));
    quickCopyButton_->setToolTip(kCopyLabel);
    quickCopyButton_->setAccessibleName(kCopyLabel);
    // Without focus, clicking copy or screenshot leaves the keyboard in the input.
    quickCopyButton_->setFocusPolicy(Qt::NoFocus);
    // Disabled until setOutput receives a copyable result.
    quickCopyButton_->setEnabled(false);
    connect(quickCopyButton_, &QToolButton::clicked, this, &QuickTranslationPanel::copyQuickResult);

    quickScreenshotButton_ = new QToolButton(this);
    quickScreenshotButton_->setGeometry(fromBottom(484, 15, 42, 42));
    quickScreenshotButton_->setIcon(captureIcon);
    quickScreenshotButton_->setIconSize(QSize(18, 18));
    quickScreenshotButton_->setToolTip(screenshotTooltip);
    quickScreenshotButton_->setAccessibleName(QStringLiteral("截屏翻译"));
    quickScreenshotButton_->setFocusPolicy(Qt::NoFocus);
    quickScreenshotButton_->setStyleSheet(
        QStringLiteral(
            "QToolButton { background: white; border: 1px solid %1; border-radius: 8px; }"
            "QToolButton:hover { background: %2; }"
            "QToolButton:pressed { background: %1; }")
            .arg(palette_.cardBorder.name(), palette_.windowBackground.name()));
    connect(quickScreenshotButton_, &QToolButton::clicked, this, [this] {
        if (actions_.screenshot) actions_.screenshot();
    });
}

QuickTranslationPanel::~QuickTranslationPanel() = default;

QLineEdit* QuickTranslationPanel::makeField(const QRect& geometry, int pixelSize,
                                            QLineEdit* field) {
    // Every field is a child of the panel, so Qt's parent ownership deletes it.
    if (field == nullptr) field = new QLineEdit(this);
    field->setGeometry(geometry);
    field->setFrame(false);
    QFont font = field->font();
    font.setPixelSize(pixelSize);
    field->setFont(font);
    QPalette colors = field->palette();
    // A transparent base lets the white box painted behind the field show through.
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, palette_.ink);
    field->setPalette(colors);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    return field;
}

Rect QuickTranslationPanel::frame() const {
    // Qt's geometry converted into system coordinates by screens_, the inverse of showAt's
    // toNative.
    return screens_.fromNative(geometry());
}

void QuickTranslationPanel::showAt(const Rect& frame) {
    setGeometry(screens_.toNative(frame));
    // The outline is recomputed from the current size before showing, so the mask or translucency
    // matches the placed panel.
    shape_.apply(PanelShape::roundedRect(size(), kPanelRadius));
    show();
    raise();
    activateWindow();
    // The input gets the caret so the user can type at once.
    quickInput_->setFocus();
}

void QuickTranslationPanel::orderOut() {
    hide();
}

QString QuickTranslationPanel::inputText() const {
    return quickInput_->text();
}

void QuickTranslationPanel::setOutput(const QString& text, bool copyEnabled) {
    quickOutput_->setText(text);
    // A long result is read from its start.
    quickOutput_->setCursorPosition(0);
    // Cut with "…" when it is longer than the field: whole in the tooltip, as plain text.
    const QString shown = static_cast<ResultField*>(quickOutput_)->shownText();
    quickOutput_->setProperty("shownText", shown);
    // A tooltip only when the field shows an elided text; otherwise it is cleared.
    quickOutput_->setToolTip(shown == text ? QString() : literalText(text));
    quickCopyButton_->setEnabled(copyEnabled && !text.isEmpty());
}

void QuickTranslationPanel::copyQuickResult() {
    // Guards direct calls, which bypass the disabled button.
    if (!quickCopyButton_->isEnabled() || quickOutput_->text().isEmpty()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(quickOutput_->text());
}

void QuickTranslationPanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRectF bounds = rect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette_.windowBackground);
    // When cut out, the mask clips the square corners of this fill. Otherwise the rounded
    // rectangle below does the filling, so its corners stay translucent.
    if (shape_.cutOut()) {
        // The mask cuts the corners; the border is drawn inside them.
        painter.drawRect(bounds);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on pixel centres, and the radius shrinks by the
    // same 0.5 to follow the outline.
    const QRectF inner = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(palette_.cardBorder, 1));
    painter.drawRoundedRect(inner, kPanelRadius - 0.5, kPanelRadius - 0.5);
    // The boxes are filled white and keep the card border pen set above.
    painter.setBrush(Qt::white);
    for (const QRect& box : {kInputBox, kOutputBox}) {
        painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);
    }
}

}  // namespace pilo
