// The application-wide look: palette, text size and the toolkit's own texts.
#include "app/editor.h"
#include "app/light_appearance.h"
#include "app/standard_texts.h"
#include "app/system_font.h"

#include <QApplication>
#include <QGlyphRun>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QStyle>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>

namespace pilo {
namespace {

// For each text role the active colour must be black and the inactive colour the same. The
// disabled colour must be more than 100 lightness units lighter yet darker than the disabled
// window colour. Black has lightness 0, so disabled text needs a lightness above 100 and below the
// window's.
TEST(LightAppearance, DisabledTextsLookDisabled) {
    const QPalette palette = lightPalette(QApplication::style()->standardPalette());
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        SCOPED_TRACE(role);
        const QColor active = palette.color(QPalette::Active, role);
        const QColor disabled = palette.color(QPalette::Disabled, role);
        EXPECT_EQ(active, QColor(Qt::black));
        EXPECT_EQ(palette.color(QPalette::Inactive, role), active);
        EXPECT_NE(disabled, active);
        EXPECT_GT(disabled.lightness(), active.lightness() + 100) << "a clearly lighter grey";
        EXPECT_LT(disabled.lightness(),
                  palette.color(QPalette::Disabled, QPalette::Window).lightness())
            << "still readable on the window";
    }
}

// The style, font and palette are saved first because forceLightAppearance changes them for the
// whole application. They are put back at the end so later tests in the process start from the
// previous look.
TEST(LightAppearance, PlainDialogButtonsAndThirteenPixelTexts) {
    const QString style = QApplication::style()->name();
    const QFont font = QApplication::font();
    const QPalette palette = QApplication::palette();
    forceLightAppearance();
    EXPECT_EQ(QApplication::font().pixelSize(), kDefaultTextSize)
        << "the size of texts that set none of their own";
    // The palette actually applied must carry the same disabled button text as lightPalette
    // derives from the current style's standard palette.
    EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText),
              lightPalette(QApplication::style()->standardPalette())
                  .color(QPalette::Disabled, QPalette::ButtonText));
    {
        QMessageBox box;
        // After the light appearance is forced, the standard OK button must come without an icon.
        EXPECT_TRUE(box.addButton(QMessageBox::Ok)->icon().isNull()) << "no theme icon on OK";
    }
    QApplication::setStyle(style);
    QApplication::setFont(font);
    QApplication::setPalette(palette);
}

// The families that draw a text in a font, in order.
QStringList drawingFamilies(const QString& text, const QFont& font) {
    // A single line is created and laid out, so glyphRuns lists every run with the raw font really
    // chosen for it, fallback fonts included.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns()) families << run.rawFont().familyName();
    return families;
}

// Han characters take their Simplified Chinese forms whatever the locale: with an English or C
// locale the desktop's fallback picks the Japanese forms of the same characters ("门", "骨").
TEST(LightAppearance, HanCharactersTakeSimplifiedChineseForms) {
    // The application font is saved before forceLightAppearance and set back at the end, and the
    // Latin check below compares against it.
    const QFont font = QApplication::font();
    const QString text = QStringLiteral("门户骨直");
    forceLightAppearance();
    // Four fonts are checked: the application font, two systemFont variants of different size and
    // weight, and a copy of the application font. Every family drawing the Han text must end in "
    // SC" or " CN" or be a WenQuanYi family.
    for (const QFont& used : {QApplication::font(), systemFont(15), systemFont(13, QFont::DemiBold),
                              QFont(QApplication::font())}) {
        const QStringList families = drawingFamilies(text, used);
        ASSERT_FALSE(families.isEmpty());
        for (const QString& family : families) {
            EXPECT_TRUE(family.endsWith(QLatin1String(" SC")) || family.endsWith(" CN") ||
                        family.startsWith(QLatin1String("WenQuanYi")))
                << family.toStdString();
        }
    }
    // Latin text keeps the desktop's own font.
    EXPECT_EQ(drawingFamilies(QStringLiteral("Hello"), QApplication::font()),
              drawingFamilies(QStringLiteral("Hello"), font));
    QApplication::setFont(font);
}

// The action titles of a menu without mnemonics ("撤销(&U)") and shortcut texts.
QStringList titles(const QMenu& menu) {
    QStringList titles;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        // Section 0 at the tab keeps only the text before the first tab, dropping the shortcut
        // text shown after it.
        QString title = action->text().section(QLatin1Char('\t'), 0, 0);
        // A parenthesised mnemonic is removed whole before lone ampersands are stripped. Otherwise
        // "撤销(&U)\tCtrl+Z" would end as "撤销(U)" rather than "撤销".
        title.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
        title.remove(QLatin1Char('&'));
        titles.append(title.trimmed());
    }
    return titles;
}

TEST(StandardTexts, ContextMenusAndButtonsSpeakChinese) {
    // The translator is held for the whole test. The next test shows that destroying it takes the
    // Chinese texts away again.
    const std::unique_ptr<QTranslator> texts = installStandardTexts();
    ASSERT_NE(texts, nullptr) << "the toolkit's Chinese translations are missing";

    Editor editor;
    editor.setPlainText(QStringLiteral("text"));
    const std::unique_ptr<QMenu> menu(editor.createStandardContextMenu());
    const QStringList shown = titles(*menu);
    // Only presence is checked, so extra menu entries or a different order do not fail the test.
    for (const char* title : {"撤销", "重做", "剪切", "复制", "粘贴", "删除", "全选"}) {
        EXPECT_TRUE(shown.contains(QString::fromUtf8(title)))
            << title << " in " << shown.join(' ').toStdString();
    }

    QMessageBox box;
    EXPECT_EQ(box.addButton(QMessageBox::Ok)->text(), QString::fromUtf8("确定"));
}

TEST(StandardTexts, TheTranslatorUninstallsItself) {
    { const std::unique_ptr<QTranslator> texts = installStandardTexts(); }
    Editor editor;
    const std::unique_ptr<QMenu> menu(editor.createStandardContextMenu());
    EXPECT_TRUE(titles(*menu).contains(QStringLiteral("Paste")));
}

}  // namespace
}  // namespace pilo
