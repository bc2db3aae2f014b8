/*
 * Shows the result of a screenshot translation over the desktop. It sets up one backdrop panel per
 * screen, a canvas panel exactly over the selection that paints the recognised lines and their
 * translations, and a control bar panel with a status message and buttons. The owner feeds it in
 * order: the constructor shows the recognising message, setLines passes the recognised text, and
 * updateLines or update then report translations or a status. Each panel's dismiss and the close
 * button lead to close, which hides the panels and calls onDismiss once. Copy actions report
 * success in the heading only when the clipboard reads back the right kind of data.
 */
#include "screenshot/screenshot_translation_overlay.h"

#include "platform/dispatch.h"
#include "platform/screens.h"
#include "screenshot/screenshot_backdrop.h"
#include "screenshot/screenshot_canvas.h"
#include "screenshot/screenshot_overlay_layout.h"
#include "screenshot/screenshot_panel.h"
#include "screenshot/screenshot_texts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>

namespace pilo {

namespace {

const QColor kBarBackground = QColor::fromRgbF(0.98f, 0.98f, 0.96f);
const QColor kLabel(29, 29, 31);
const QColor kSystemRed(255, 59, 48);
constexpr int kHeadingPixelSize = 11;
constexpr int kButtonPixelSize = 12;

// The bar's message: on one row when the bar has room for it, else wrapped onto the two rows the
// bar then grows to; it yields its width to the buttons beside it.
class HeadingLabel final : public QLabel {
  public:
    using QLabel::QLabel;
    // Reports a zero minimum width so the layout may squeeze the heading and give the buttons
    // their room.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // TextWrapAnywhere breaks at any character, so text without spaces still wraps onto a
        // second row.
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWrapAnywhere, text());
    }
};

// The bar: flat and light, with a hairline edge where a compositor would draw a shadow.
class ControlBar final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), kBarBackground);
        painter.setPen(QColor(0, 0, 0, 60));
        // The half-pixel inset puts the one-pixel stroke exactly on the outermost pixels.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

bool clipboardHolds(bool image) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Reads the clipboard back to confirm a write took effect; null mime data counts as a failure.
    return data != nullptr && (image ? data->hasImage() : data->hasText());
}

}  // namespace

ScreenshotActionButton::ScreenshotActionButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent) {
    // With no focus and no auto default, clicking a button takes no keyboard focus and Enter
    // triggers none of them.
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
    QFont small = font();
    small.setPixelSize(kButtonPixelSize);
    setFont(small);
    setFixedHeight(24);
    setCursor(Qt::ArrowCursor);
    setStyleSheet(QStringLiteral(
        "QPushButton { background: #ffffff; color: #1d1d1f; border: 1px solid #c9c9c4;"
        " border-radius: 5px; padding: 0px 7px; }"
        "QPushButton:hover { background: #f0f0ec; }"
        "QPushButton:pressed { background: #e2e2dd; }"
        "QPushButton:disabled { color: #a8a8a4; background: #f6f6f3; border-color: #dcdcd8; }"));
}

ScreenshotTranslationOverlay::ScreenshotTranslationOverlay(
    const Screens& screens, const Rect& selection, const std::vector<ScreenshotDisplay>& displays,
    std::optional<QImage> original)
    : displayLayout_(ScreenshotDisplayLayout::current(screens)), original_(std::move(original)) {
    const std::vector<ScreenDescription> screenList = screens.screens();
    // The visible frame found here bounds where the control bar may be placed.
    const Rect visible = screenshotReferenceVisibleFrame(selection, screenList);

    // One close action shared by the dismiss of every panel.
    const auto dismiss = dispatch::bound(this, [this] { close(); });

    panel_ = new ScreenshotPanel(screens);
    panel_->setAcceptsKeyboardFocus(false);
    // The canvas panel lets input pass through and takes no keyboard focus, so only the bar reacts
    // to the user.
    panel_->setWindowFlag(Qt::WindowTransparentForInput);
    panel_->setFrame(selection);
    canvas_ = new ScreenshotCanvas(selection, displays);
    panel_->setContentView(canvas_);
    panel_->dismiss = dismiss;

    std::vector<Rect> frames;
    for (const ScreenDescription& screen : screenList) frames.push_back(screen.frame);
    // With no screen description, a single backdrop covers the selection alone.
    if (frames.empty()) frames.push_back(selection);
    for (const Rect& frame : frames) {
        auto* backdrop = new ScreenshotPanel(screens);
        backdrop->setAcceptsKeyboardFocus(false);
        backdrop->setFrame(frame);
        QImage snapshot;
        for (const ScreenshotDisplay& display : displays) {
            // Matched by exact frame equality, and the last matching display wins; a screen with
            // no match gets a null image.
            if (display.frame == frame) snapshot = display.image;
        }
        auto* view = new ScreenshotBackdrop(screens, frame, snapshot);
        view->setSelection(selection);
        backdrop->setContentView(view);
        backdrop->dismiss = dismiss;
        backdrops_.push_back(backdrop);
    }

    // Kept for fitBarToHeading, which places the bar again each time the heading text changes.
    selection_ = selection;
    visible_ = visible;
    controls_ = new ScreenshotPanel(screens);
    controls_->setFrame(screenshotControlsFrame(selection, visible));
    controls_->setContentView(buildBar());
    // fitBarToHeading does nothing until bar_ is set, so the heading cannot move the bar before
    // the panel has its content.
    bar_ = controls_->contentView();
    controls_->dismiss = dismiss;

    // Starts in the recognising state, with copying and toggling disabled.
    update(screenshot_texts::kRecognising, false, false);
}

QWidget* ScreenshotTranslationOverlay::buildBar() {
    auto* bar = new ControlBar;
    auto* row = new QHBoxLayout(bar);
    row->setSpacing(6);
    row->setContentsMargins(8, 5, 8, 5);

    heading_ = new HeadingLabel;
    QFont headingFont = heading_->font();
    headingFont.setPixelSize(kHeadingPixelSize);
    heading_->setFont(headingFont);
    // The Ignored horizontal policy lets the label take whatever width the row leaves it.
    heading_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    toggleButton_ = new ScreenshotActionButton(QStringLiteral("隐藏译文"));
    toggleButton_->setToolTip(QStringLiteral("隐藏或显示译文，方便对比原文"));
    copySourceButton_ = new ScreenshotActionButton(QStringLiteral("复制原文"));
    // Enabled by setLines once there is source text.
    copySourceButton_->setEnabled(false);
    // Nothing to hide or show until translations are painted.
    toggleButton_->setEnabled(false);
    copyButton_ = new ScreenshotActionButton(QStringLiteral("复制译文"));
    closeButton_ = new ScreenshotActionButton(QStringLiteral("×"));
    closeButton_->setToolTip(QStringLiteral("关闭截屏"));
    closeButton_->setAccessibleName(QStringLiteral("关闭截屏"));
    copyImageButton_ = new ScreenshotActionButton(QStringLiteral("✓"));
    copyImageButton_->setToolTip(QStringLiteral("复制截图到剪贴板"));
    copyImageButton_->setAccessibleName(QStringLiteral("复制截图到剪贴板"));
    // Copying the screenshot needs the captured image; without one the button stays disabled.
    copyImageButton_->setEnabled(original_.has_value());

    QObject::connect(toggleButton_, &QPushButton::clicked, this,
                     &ScreenshotTranslationOverlay::toggleTranslation);
    QObject::connect(copySourceButton_, &QPushButton::clicked, this,
                     &ScreenshotTranslationOverlay::copySource);
    QObject::connect(copyButton_, &QPushButton::clicked, this,
                     &ScreenshotTranslationOverlay::copyTranslation);
    QObject::connect(closeButton_, &QPushButton::clicked, this,
                     &ScreenshotTranslationOverlay::close);
    QObject::connect(copyImageButton_, &QPushButton::clicked, this,
                     &ScreenshotTranslationOverlay::copyScreenshot);

    // Stretch 1 gives the heading all the spare width, while the buttons keep their size hints.
    row->addWidget(heading_, 1);
    for (ScreenshotActionButton* button :
         {toggleButton_, copySourceButton_, copyButton_, closeButton_, copyImageButton_}) {
        row->addWidget(button);
    }
    return bar;
}

ScreenshotTranslationOverlay::~ScreenshotTranslationOverlay() {
    // The panels have no parent, so each is scheduled for deletion here; deleteLater defers it to
    // the event loop.
    for (ScreenshotPanel* backdrop : backdrops_) backdrop->deleteLater();
    panel_->deleteLater();
    controls_->deleteLater();
}

void ScreenshotTranslationOverlay::show() {
    for (ScreenshotPanel* backdrop : backdrops_) {
        // The backdrops go up first and the canvas and bar are raised over them; the bar is
        // activated last, so it takes the keyboard.
        backdrop->show();
        backdrop->raise();
    }
    panel_->show();
    panel_->raise();
    controls_->show();
    controls_->raise();
    controls_->activateWindow();
}

void ScreenshotTranslationOverlay::setHeading(const QString& text, bool error,
                                              const QString& toolTip) {
    headingError_ = error;
    heading_->setText(text);
    heading_->setToolTip(toolTip);
    QPalette colours = heading_->palette();
    // Errors show in red and every other message in the label colour.
    colours.setColor(QPalette::WindowText, error ? kSystemRed : kLabel);
    heading_->setPalette(colours);
    // The bar's width follows the text, so each heading change places the bar again.
    fitBarToHeading();
}

void ScreenshotTranslationOverlay::fitBarToHeading() {
    if (controls_ == nullptr || bar_ == nullptr) return;
    const auto* row = static_cast<QHBoxLayout*>(bar_->layout());
    const QMargins margins = row->contentsMargins();
    // Example: margins of 8 and 8, a heading 120 wide plus 1, and five buttons 60 wide each with
    // spacing 6 give 16 + 121 + 330 = 467.
    int wanted = margins.left() + margins.right() +
                 heading_->fontMetrics().horizontalAdvance(heading_->text()) + 1;
    for (const ScreenshotActionButton* button :
         {toggleButton_, copySourceButton_, copyButton_, closeButton_, copyImageButton_}) {
        wanted += row->spacing() + button->sizeHint().width();
    }
    // The frame is recomputed from the selection and the visible frame with that width.
    controls_->setFrame(screenshotControlsFrame(selection_, visible_, wanted));
}

// Each status message wipes earlier translations from the canvas and disables the actions that
// need them; the message is also its own tooltip.
void ScreenshotTranslationOverlay::update(const QString& text, bool, bool error) {
    translation_.clear();
    setHeading(text, error, text);
    canvas_->setTranslations({});
    copyButton_->setEnabled(false);
    toggleButton_->setEnabled(false);
}

void ScreenshotTranslationOverlay::setLines(const std::vector<ScreenshotLine>& lines) {
    canvas_->setLines(lines);
    QStringList texts;
    for (const ScreenshotLine& line : lines) texts << line.text;
    // Joined by newlines in the engine's order; copying the source is enabled only when the result
    // is not empty.
    source_ = texts.join(QLatin1Char('\n'));
    copySourceButton_->setEnabled(!source_.isEmpty());
}

void ScreenshotTranslationOverlay::updateLines(const QStringList& translations) {
    // A line left as captured is copied as it reads.
    QStringList copied = translations;
    const std::vector<ScreenshotLine>& lines = canvas_->lines();
    for (qsizetype index = 0; index < copied.size(); ++index) {
        // A null entry marks a line left as captured, and an empty but non-null one stays empty;
        // entries past the last line stay null and join as empty lines.
        if (copied[index].isNull() && index < static_cast<qsizetype>(lines.size())) {
            copied[index] = lines[static_cast<std::size_t>(index)].text;
        }
    }
    translation_ = copied.join(QLatin1Char('\n'));
    // The canvas gets the translations unchanged, nulls included; only the copied text is filled
    // in.
    canvas_->setTranslations(translations);
    // The whole translation becomes the heading's tooltip.
    setHeading(QStringLiteral("翻译完成"), false, translation_);
    copyButton_->setEnabled(!translation_.isEmpty());
    // Toggling is enabled whenever any translation came back, even if every entry is null.
    toggleButton_->setEnabled(!translations.isEmpty());
}

void ScreenshotTranslationOverlay::toggleTranslation() {
    translationVisible_ = !translationVisible_;
    canvas_->setShowsTranslation(translationVisible_);
    toggleButton_->setText(translationVisible_ ? QStringLiteral("隐藏译文")
                                               : QStringLiteral("显示译文"));
}

void ScreenshotTranslationOverlay::copySource() {
    if (source_.isEmpty()) return;
    // Cleared first so the read-back in clipboardHolds sees only this write.
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(source_);
    // On success the tooltip is kept, so it still shows the earlier text.
    if (clipboardHolds(false)) setHeading(QStringLiteral("已复制原文"), false, heading_->toolTip());
}

void ScreenshotTranslationOverlay::copyTranslation() {
    if (translation_.isEmpty()) return;
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(translation_);
    if (clipboardHolds(false)) setHeading(QStringLiteral("已复制译文"), false, heading_->toolTip());
}

void ScreenshotTranslationOverlay::reportImageCopyError() {
    setHeading(QStringLiteral("复制截图失败"), true, QStringLiteral("无法复制截图，请重试。"));
}

void ScreenshotTranslationOverlay::copyScreenshot() {
    if (!original_) {
        reportImageCopyError();
        return;
    }
    // The canvas composes the image from the original; a failure there is reported like a
    // clipboard failure.
    const std::optional<QImage> image = canvas_->screenshot(*original_);
    if (!image) {
        reportImageCopyError();
        return;
    }
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setImage(*image);
    if (!clipboardHolds(true)) {
        reportImageCopyError();
        return;
    }
    // A successful copy also closes the overlay.
    close();
}

void ScreenshotTranslationOverlay::close() {
    for (ScreenshotPanel* backdrop : backdrops_) backdrop->hide();
    panel_->hide();
    controls_->hide();
    // Moved out and cleared before the call, so onDismiss runs at most once and may destroy the
    // overlay; nothing of it is touched afterwards.
    const std::function<void()> dismiss = std::move(onDismiss);
    onDismiss = nullptr;
    if (dismiss) dismiss();
}

}  // namespace pilo
