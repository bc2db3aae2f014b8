// The editor's own drawing: placeholder, caret and scroll bar, looked at in what it paints.
#include "app/editor.h"
#include "app/colors.h"
#include "app/ink.h"
#include "app/overlay_scroll_bar.h"
#include "app/system_font.h"
#include "common/event_loop.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pilo {
namespace {

// Editors side by side on a white host window, set up like the source card's.
class EditorTest : public ::testing::Test {
  protected:
    // Each editor is owned by the host through its parent. The fixed 260×90 size makes paired
    // editors paint viewports of the same size, which the tests compare pixel by pixel.
    Editor& addEditor() {
        auto* editor = new Editor(&host);
        editor->setFont(systemFont(14));
        QPalette palette = editor->palette();
        palette.setColor(QPalette::Text, colors::ink());
        editor->setPalette(palette);
        editor->setFixedSize(260, 90);
        layout->addWidget(editor);
        return *editor;
    }
    // The white, filled background gives the white that countColor counts and keeps the style's
    // window colour out of the snapshots.
    void show() {
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, Qt::white);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    // What the editor's text area shows.
    QImage textArea(Editor& editor) {
        // The whole host is snapshotted, then cropped to the viewport's rectangle mapped into host
        // coordinates.
        return test::snapshot(host).copy(
            QRect(editor.viewport()->mapTo(&host, QPoint()), editor.viewport()->size()));
    }

    QWidget host;
    // The layout is created in its initializer with the host as parent, which works because host
    // is declared first.
    QHBoxLayout* layout = new QHBoxLayout(&host);
};

TEST_F(EditorTest, NoPlaceholderOverAComposition) {
    Editor& withPlaceholder = addEditor();
    Editor& without = addEditor();
    withPlaceholder.setPlaceholder(QString::fromUtf8("在这里输入中文…"));
    // Neither editor takes focus, so no caret makes the two snapshots differ.
    for (Editor* editor : {&withPlaceholder, &without}) editor->setFocusPolicy(Qt::NoFocus);
    show();
    ASSERT_TRUE(withPlaceholder.placeholderVisible());
    ASSERT_NE(textArea(withPlaceholder), textArea(without)) << "the placeholder is painted";

    for (Editor* editor : {&withPlaceholder, &without}) {
        // A preedit string with no commit string leaves the document empty. The placeholder must
        // hide anyway, and both editors must then paint exactly the same pixels.
        QInputMethodEvent composing(QStringLiteral("ni hao"), {});
        QApplication::sendEvent(editor, &composing);
    }
    EXPECT_TRUE(withPlaceholder.document()->isEmpty());
    EXPECT_FALSE(withPlaceholder.placeholderVisible());
    EXPECT_EQ(textArea(withPlaceholder), textArea(without))
        << "the composition alone, with no placeholder over it";

    // An event with no preedit ends the composition.
    QInputMethodEvent cancelled;
    QApplication::sendEvent(&withPlaceholder, &cancelled);
    EXPECT_TRUE(withPlaceholder.placeholderVisible()) << "back once the composition is gone";
}

TEST_F(EditorTest, PlaceholderStartsWhereTypedTextStarts) {
    struct Pair {
        const char* text;
        Editor* placeholder;
        Editor* typed;
    };
    std::vector<Pair> pairs;
    // For both a Chinese and an English text, one editor shows it as a placeholder and its twin
    // has it typed. Their ink bounds are compared.
    for (const char* text : {"在这里输入中文…", "Type English here…"}) {
        Pair pair{text, &addEditor(), &addEditor()};
        pair.placeholder->setPlaceholder(QString::fromUtf8(text));
        pair.typed->setPlainText(QString::fromUtf8(text));
        pair.placeholder->setFocusPolicy(Qt::NoFocus);
        pair.typed->setFocusPolicy(Qt::NoFocus);
        pairs.push_back(pair);
    }
    show();
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.text);
        const QRect shown = test::inkBounds(textArea(*pair.placeholder));
        const QRect written = test::inkBounds(textArea(*pair.typed));
        ASSERT_FALSE(shown.isEmpty());
        ASSERT_FALSE(written.isEmpty());
        // The placeholder is fainter, so its outermost anti-aliased pixels may vanish.
        EXPECT_LE(std::abs(shown.left() - written.left()), 1);
        EXPECT_LE(std::abs(shown.top() - written.top()), 1);
    }
}

TEST_F(EditorTest, CaretIsGreen) {
    const int flashTime = QApplication::cursorFlashTime();
    // Flash time 0 keeps the caret drawn whenever the snapshot is taken. The old value is set back
    // right after the capture.
    QApplication::setCursorFlashTime(0);  // a steady caret
    Editor& editor = addEditor();
    editor.setPlainText(QString::fromUtf8("你好\n"));
    editor.moveCursor(QTextCursor::End);  // on the empty second line, away from any glyph
    show();
    host.activateWindow();
    editor.setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return editor.hasFocus(); }));
    // The caret rectangle is widened by 3 pixels on each side. For a caret h pixels tall, at least
    // h/2 pixels in the box must be green, and green plus white must fill the box clipped to the
    // image.
    const QRect caret = editor.cursorRect().adjusted(-3, 0, 3, 0);
    const QImage image = textArea(editor);
    QApplication::setCursorFlashTime(flashTime);
    EXPECT_GE(test::countColor(image, colors::green(), caret), caret.height() / 2);
    EXPECT_EQ(
        test::countColor(image, colors::green(), caret) + test::countColor(image, Qt::white, caret),
        (caret & image.rect()).width() * caret.height())
        << "nothing but the green caret on the white background";
}

// Whether the bar, painted on its own without any background, leaves a mark.
bool paintsAnything(QScrollBar& bar) {
    // The bar is rendered onto a transparent image without the DrawWindowBackground flag, so any
    // pixel with non-zero alpha was drawn by the bar itself.
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) return true;
        }
    }
    return false;
}

TEST_F(EditorTest, ThinScrollBarOverTheTextShownOnlyWhileScrollingOrHovered) {
    Editor& editor = addEditor();
    show();
    // The viewport width is taken before the text arrives, so a bar that took room would show up
    // as a narrower viewport.
    const int textWidth = editor.viewport()->width();
    editor.setPlainText(QStringLiteral("line\n").repeated(20));
    QScrollBar& bar = *editor.verticalScrollBar();
    ASSERT_TRUE(test::waitUntil([&] { return bar.isVisible(); }));
    EXPECT_EQ(editor.viewport()->width(), textWidth) << "lies over the text, which keeps its width";
    EXPECT_LE(bar.width(), 10);

    // The slider option is filled from the bar's own range, position and page step so the style
    // can be asked for the arrow rectangles. Empty rectangles mean no arrow buttons.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.pageStep = bar.pageStep();
    for (const QStyle::SubControl arrow :
         {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
        EXPECT_TRUE(
            bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, &bar).isEmpty());

    auto* overlay = dynamic_cast<OverlayScrollBar*>(&bar);
    ASSERT_NE(overlay, nullptr);
    // A zero hide delay lets the bar hide as soon as scrolling stops, keeping the waits below
    // short.
    overlay->setHideDelay(std::chrono::milliseconds(0));
    EXPECT_FALSE(paintsAnything(bar)) << "hidden while nothing scrolls";

    // Moving the value counts as scrolling and reveals the bar at once.
    bar.setValue(bar.maximum());
    EXPECT_TRUE(paintsAnything(bar)) << "shown while scrolling";
    EXPECT_TRUE(test::waitUntil([&] { return !overlay->isRevealed() && !paintsAnything(bar); }))
        << "and gone afterwards";

    // A synthetic enter at (5, 5) reveals the bar. The 50 ms spin shows it stays revealed while
    // hovered even with a zero hide delay, and only the leave event lets it hide.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), editor.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&editor, &enter);
    EXPECT_TRUE(paintsAnything(bar)) << "shown while the pointer is over the text";
    test::spinFor(50);
    EXPECT_TRUE(overlay->isRevealed()) << "for as long as it stays";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&editor, &leave);
    EXPECT_TRUE(test::waitUntil([&] { return !overlay->isRevealed() && !paintsAnything(bar); }));
}

}  // namespace
}  // namespace pilo
