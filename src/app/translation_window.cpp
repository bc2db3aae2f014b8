/*
 * Builds the translation window's widget tree and exposes the widgets through public pointers for
 * a controller to fill and connect. The constructor lays out two equal cards, source then
 * translation, above a fixed-height bottom row; makeCard and makeBottomRow store the pointers as
 * they create widgets, so all are set once construction returns. Its only behaviour is the close
 * check: shouldClose may veto a user close, and willClose hears of every close that goes ahead.
 */
#include "app/translation_window.h"

#include "app/card.h"
#include "app/colors.h"
#include "app/editor.h"
#include "app/heading_label.h"
#include "app/spinner.h"
#include "app/status_label.h"
#include "app/system_font.h"
#include "app/white_title_button.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pilo {

namespace {

// Makes a label with the given text and pixel size in the secondary colour; the template lets
// headings be HeadingLabel while plain labels stay QLabel, as long as the type takes text and
// parent.
template <class Label = QLabel>
Label* secondaryLabel(const QString& text, int size, QWidget* parent) {
    auto* label = new Label(text, parent);
    label->setFont(systemFont(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colors::secondaryLabel());
    label->setPalette(palette);
    return label;
}

QToolButton* iconButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    // Flat until hovered, fixed 30 by 24 with a 16-pixel icon, and never taking focus, so clicking
    // one leaves focus where it was.
    button->setAutoRaise(true);
    button->setFixedSize(30, 24);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

TranslationWindow::TranslationWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("墨舟"));
    setObjectName(QStringLiteral("PiloZovizadudCompactWindow"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colors::windowBackground());
    setPalette(palette);
    // Without auto-fill the palette's window colour would not be painted behind the content.
    setAutoFillBackground(true);

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    // The cards end 35 points above the bottom: 4 of spacing, the 26 of the bottom row and 5.
    layout->setContentsMargins(10, 6, 10, 5);
    layout->setSpacing(4);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(10);
    // Stretch 1 on both cards splits spare width evenly between them.
    cards->addWidget(makeCard(QStringLiteral("中文"), true), 1);
    cards->addWidget(makeCard(QStringLiteral("ENGLISH"), false), 1);
    // The cards take all spare height; the bottom row keeps its fixed 26.
    layout->addLayout(cards, 1);
    layout->addWidget(makeBottomRow());
    setCentralWidget(content);
    content->setMinimumSize(minimumContentSize());
}

QWidget* TranslationWindow::makeCard(const QString& title, bool editable) {
    auto* card = new Card(this);
    auto* layout = new QVBoxLayout(card);
    // Tight above and below, so that three lines of text fit at the window's smallest size.
    layout->setContentsMargins(9, 5, 7, 3);
    layout->setSpacing(0);

    // One header height for both cards, so that their texts start on the same line.
    auto* headerRow = new QWidget(card);
    headerRow->setFixedHeight(18);
    auto* header = new QHBoxLayout(headerRow);
    // The title starts where the text below it starts.
    header->setContentsMargins(6, 0, 0, 0);
    auto* heading = secondaryLabel<HeadingLabel>(title, 11, card);
    header->addWidget(heading);
    header->addStretch(1);

    auto* editor = new Editor(card);
    // The translation card is read-only yet selectable by mouse and keyboard, so its text can
    // still be copied.
    editor->setReadOnly(!editable);
    editor->setTextInteractionFlags(editable
                                        ? Qt::TextEditorInteraction
                                        : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Undo history only for the input; the output is only ever replaced as a whole.
    editor->setUndoRedoEnabled(editable);
    editor->setFont(systemFont(editable ? 14 : 15));
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Text, colors::ink());
    palette.setColor(QPalette::Highlight, colors::green().lighter(180));
    palette.setColor(QPalette::HighlightedText, colors::ink());
    editor->setPalette(palette);

    // Each call fills one side's pointers: the first call sets input, count and sourceHeading, the
    // second output, copyButton and targetHeading.
    if (editable) {
        sourceHeading = heading;
        input = editor;
        editor->setPlaceholder(QStringLiteral("在这里输入中文…"));
        editor->setAccessibleName(QStringLiteral("中文输入"));
        // Starts at zero; the controller later replaces it with the flow's counter text.
        count = secondaryLabel(QStringLiteral("0 / 3000"), 10, card);
        header->addWidget(count);
    } else {
        targetHeading = heading;
        output = editor;
        editor->setPlaceholder(QStringLiteral("英文翻译会显示在这里"));
        editor->setAccessibleName(QStringLiteral("英文翻译结果"));
        copyButton = iconButton(card);
        copyButton->setFixedSize(22, 18);
        copyButton->setToolTip(QStringLiteral("复制译文"));
        copyButton->setAccessibleName(QStringLiteral("复制译文"));
        header->addWidget(copyButton);
    }
    layout->addWidget(headerRow);
    // The editor takes all of the card's height below the fixed 18-pixel header.
    layout->addWidget(editor, 1);
    return card;
}

QWidget* TranslationWindow::makeBottomRow() {
    auto* row = new QWidget(this);
    row->setFixedHeight(26);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    pinButton = iconButton(row);
    pinButton->setCheckable(true);
    screenshotButton = iconButton(row);
    screenshotButton->setAccessibleName(QStringLiteral("截屏翻译"));
    settingsButton = iconButton(row);
    settingsButton->setToolTip(QStringLiteral("翻译设置（Ctrl+,）"));
    settingsButton->setAccessibleName(QStringLiteral("设置"));
    accountButton = iconButton(row);
    accountButton->setToolTip(QStringLiteral("我的账号"));
    accountButton->setAccessibleName(QStringLiteral("我的账号"));
    collapseButton = new QPushButton(QStringLiteral("收起"), row);
    collapseButton->setFlat(true);
    collapseButton->setFont(systemFont(12));
    // As wide as its title: a push button's usual minimum width would take the status's room.
    collapseButton->setFixedWidth(
        collapseButton->fontMetrics().horizontalAdvance(collapseButton->text()) + 16);
    collapseButton->setToolTip(QStringLiteral("将窗口收起为小图标"));
    collapseButton->setAccessibleName(QStringLiteral("收起"));
    collapseButton->setFocusPolicy(Qt::NoFocus);

    status = new StatusLabel(row);
    status->setFont(systemFont(11));
    spinner = new Spinner(row);
    updateDownloadButton = iconButton(row);
    // A 12-pixel radius on a 24-pixel-high button rounds its ends fully into a blue pill; it stays
    // hidden until something shows it.
    updateDownloadButton->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border-radius: 12px; }")
            .arg(colors::systemBlue().name()));
    updateDownloadButton->setAccessibleName(QStringLiteral("更新并重启"));
    updateDownloadButton->hide();
    zovizadudButton = new WhiteTitleButton(QStringLiteral("翻译"), row);
    zovizadudButton->setBezelColor(colors::green());
    zovizadudButton->setFixedSize(80, 24);

    // The casts give the initializer list one element type; the buttons sit at the left in this
    // order.
    for (QWidget* w : {static_cast<QWidget*>(pinButton), static_cast<QWidget*>(screenshotButton),
                       static_cast<QWidget*>(settingsButton), static_cast<QWidget*>(accountButton),
                       static_cast<QWidget*>(collapseButton)}) {
        layout->addWidget(w);
    }
    layout->addSpacing(4);
    // The status takes all spare width between the left buttons and the spinner, update and
    // translate buttons on the right.
    layout->addWidget(status, 1);
    layout->addWidget(spinner);
    layout->addWidget(updateDownloadButton);
    layout->addWidget(zovizadudButton);
    return row;
}

void TranslationWindow::closeEvent(QCloseEvent* event) {
    // Only the window manager's close button arrives spontaneously; quitting closes every
    // window without asking.
    if (event->spontaneous() && shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    // Told before the base class accepts the event.
    if (willClose) willClose();
    QMainWindow::closeEvent(event);
}

}  // namespace pilo
