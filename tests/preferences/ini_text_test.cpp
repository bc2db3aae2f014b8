// The settings file's text is QSettings's INI text: what QSettings wrote reads back the same, and
// what is written here QSettings reads back the same (an older version of the application, or a
// user's tool). Only values of other types than text are left alone.
#include "preferences/ini_text.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pilo {
namespace {

// An unopenable file reads as empty text, so a failed write shows up as missing values in the
// checks below.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Texts that stress INI escaping: the null QString, INI separators, spaces at both ends, control
// characters, quotes and backslashes, a leading "@" (QSettings marks typed values with it),
// non-ASCII and non-BMP characters, an embedded NUL, and words such as "true" or a leading "#".
// Built once, on first use, as a function-local static.
const QStringList& awkwardTexts() {
    static const QStringList texts{
        QString(),
        QStringLiteral("enter"),
        QStringLiteral("17:262144"),
        QStringLiteral("{{1894, 390}, {26, 64}}"),
        QStringLiteral("a;b=c"),
        QStringLiteral("  leading and trailing  "),
        QStringLiteral("tab\tand\nline break\r\v\f\a\b"),
        QStringLiteral("\"quoted\" and \\back\\slashes\\"),
        QStringLiteral("@at the start"),
        QStringLiteral("@@twice"),
        QStringLiteral("@Variant(\\0\\0\\0\\v)"),
        QString::fromUtf8("墨舟 😀 ümlaut"),
        QString::fromUtf16(u"nul\u0000 then 1a, \u001f then f"),
        QStringLiteral("true"),
        QStringLiteral("#not a comment"),
    };
    return texts;
}

TEST(IniText, TextsQSettingsWroteReadTheSame) {
    QTemporaryDir dir;
    const QString path = dir.filePath("written-by-qt.ini");
    {
        QSettings settings(path, QSettings::IniFormat);
        for (qsizetype i = 0; i < awkwardTexts().size(); ++i) {
            settings.setValue(QStringLiteral("key%1").arg(i), awkwardTexts()[i]);
            // Each text goes in twice, once at the top level and once under a group with a space
            // in the key, so escaping of both keys and sections is covered.
            settings.setValue(QStringLiteral("group/key %1").arg(i), awkwardTexts()[i]);
        }
        // A bool, which QSettings stores as the bare word; read hands it back as the text "true".
        settings.setValue(QStringLiteral("flag"), true);
        // A key in a group literally named General must stay apart from top-level keys, which
        // QSettings also stores under a [General] section.
        settings.setValue(QStringLiteral("General/literal"), QStringLiteral("x"));
    }
    const QSettings::SettingsMap read = ini_text::read(readAll(path));
    for (qsizetype i = 0; i < awkwardTexts().size(); ++i) {
        SCOPED_TRACE(awkwardTexts()[i].toStdString());
        EXPECT_EQ(read.value(QStringLiteral("key%1").arg(i)), QVariant(awkwardTexts()[i]));
        EXPECT_EQ(read.value(QStringLiteral("group/key %1").arg(i)), QVariant(awkwardTexts()[i]));
    }
    EXPECT_EQ(read.value(QStringLiteral("flag")), QVariant(QStringLiteral("true")));
    EXPECT_EQ(read.value(QStringLiteral("General/literal")), QVariant(QStringLiteral("x")));
    // Two entries per text plus the two extra keys: with 15 texts, 32, so read adds nothing of its
    // own.
    EXPECT_EQ(read.size(), 2 * awkwardTexts().size() + 2);
}

TEST(IniText, TextsWrittenHereQSettingsReadsTheSame) {
    QSettings::SettingsMap values;
    for (qsizetype i = 0; i < awkwardTexts().size(); ++i) {
        values.insert(QStringLiteral("key%1").arg(i), awkwardTexts()[i]);
        values.insert(QStringLiteral("group/key %1").arg(i), awkwardTexts()[i]);
    }
    // A bool; after write, QSettings reads it back as the text "false".
    values.insert(QStringLiteral("flag"), false);
    values.insert(QStringLiteral("General/literal"), QStringLiteral("x"));
    QTemporaryDir dir;
    const QString path = dir.filePath("written-here.ini");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ini_text::write(values));
    }
    const QSettings settings(path, QSettings::IniFormat);
    EXPECT_EQ(settings.status(), QSettings::NoError);
    for (qsizetype i = 0; i < awkwardTexts().size(); ++i) {
        SCOPED_TRACE(awkwardTexts()[i].toStdString());
        EXPECT_EQ(settings.value(QStringLiteral("key%1").arg(i)), QVariant(awkwardTexts()[i]));
        EXPECT_EQ(settings.value(QStringLiteral("group/key %1").arg(i)),
                  QVariant(awkwardTexts()[i]));
    }
    EXPECT_EQ(settings.value(QStringLiteral("flag")), QVariant(QStringLiteral("false")));
    EXPECT_EQ(settings.value(QStringLiteral("General/literal")), QVariant(QStringLiteral("x")));
    // Replaces the bool with its text, since that is what read gives back for it; after this the
    // whole map must read back unchanged.
    values.insert(QStringLiteral("flag"), QStringLiteral("false"));
    EXPECT_EQ(ini_text::read(readAll(path)), values);
}

// Round trip through ini_text alone, so it can include a text that would not survive QSettings;
// "general" in lower case is an ordinary group, distinct from General.
TEST(IniText, EveryTextWrittenReadsBack) {
    QSettings::SettingsMap values;
    QStringList texts = awkwardTexts();
    // QSettings itself loses a U+FEFF at the start of a value.
    texts << QString::fromUtf16(u"\uFEFF at the start");
    for (qsizetype i = 0; i < texts.size(); ++i) {
        values.insert(QStringLiteral("key%1").arg(i), texts[i]);
        values.insert(QStringLiteral("general/key%1").arg(i), texts[i]);
    }
    EXPECT_EQ(ini_text::read(ini_text::write(values)), values);
}

// Hand-written lines QSettings reads as text read the same here.
TEST(IniText, HandWrittenTextsReadAsQSettingsReadsThem) {
    // Covers a comment line, a quoted value followed by a comment, spaces around the key and the
    // value, a backslash line continuation, hex, octal and unknown escapes, "@@" and a single "@",
    // a line without "=", and percent escapes in section and key names.
    const QByteArray text =
        "; a comment\n"
        "[General]\n"
        "plain=\"a, b\" ; a comment after the value\n"
        "unquoted =  spaced value  \n"
        "continued=one\\\n two\n"
        "escapes=\\x41\\101\\q\\t|\n"
        "doubled=@@text\n"
        "single=@text\n"
        "no equals sign\n"
        "[%General]\n"
        "key=in a group named General\n"
        "[g%U58A8]\n"
        "k%20\\x=grouped\n";
    QTemporaryDir dir;
    const QString path = dir.filePath("hand-written.ini");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    const QSettings settings(path, QSettings::IniFormat);
    const QSettings::SettingsMap read = ini_text::read(text);
    // Compared as lists, so a key missing from, or added by, either reader fails here, including
    // whatever becomes of the line without "=".
    EXPECT_EQ(read.keys(), settings.allKeys());
    for (const QString& key : settings.allKeys()) {
        if (key == QLatin1String("single")) continue;
        EXPECT_EQ(read.value(key), settings.value(key)) << key.toStdString();
    }
    // QSettings never writes a text with one "@" in front: such a value is a typed one.
    EXPECT_EQ(read.value(QStringLiteral("single")), QVariant(QByteArray("@text")));
}

// Values QSettings would read as another type (marked with "@", or lists with unquoted commas or
// several quoted parts) come back as QByteArray holding the raw value text; only plain text
// becomes QString.
TEST(IniText, ValuesOfOtherTypesAreKeptAsTheyStand) {
    const QByteArray text =
        "[General]\n"
        "typed=@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)\n"
        "list=a, \"b, c\"\n"
        "bytes=@ByteArray(quit)\n"
        "nothing=@Invalid()\n"
        "quotedList=\"x\",\"y\"\n"
        "text=kept\n";
    const QSettings::SettingsMap read = ini_text::read(text);
    const QSettings::SettingsMap expected{
        {"typed", QByteArray("@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)")},
        {"list", QByteArray("a, \"b, c\"")},
        {"bytes", QByteArray("@ByteArray(quit)")},
        {"nothing", QByteArray("@Invalid()")},
        {"quotedList", QByteArray("\"x\",\"y\"")},
        {"text", QStringLiteral("kept")},
    };
    EXPECT_EQ(read, expected);
    const QByteArray written = ini_text::write(read);
    // The bytes are written back verbatim, but keys come out sorted: the text up to "typed" is
    // "[General]\n", followed by bytes, list, nothing, quotedList, text and typed.
    EXPECT_EQ(written, text.sliced(0, text.indexOf("typed")) + "bytes=@ByteArray(quit)\n" +
                           "list=a, \"b, c\"\nnothing=@Invalid()\nquotedList=\"x\",\"y\"\n" +
                           "text=kept\n" + "typed=@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)\n");
}

}  // namespace
}  // namespace pilo
