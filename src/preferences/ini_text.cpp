/*
 * Reads and writes the INI text behind a QSettings format without turning any value into a typed
 * Qt object. read walks the text line by line through nextLine. A "[...]" line sets the section
 * prefix, and each "key=value" line goes through unescapedKey and value. write groups the map's
 * keys by their first "/" into sections and emits each entry through appendEscapedKey and
 * appendValue, whose escaping unescapedValue undoes. readDevice and writeDevice adapt the two to
 * QIODevice, and format registers them with QSettings.
 */
#include "preferences/ini_text.h"

#include <QIODevice>
#include <QStringDecoder>

#include <optional>

namespace pilo::ini_text {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// Returns -1 for a non-hex character; callers use that as "stop here" and never add it.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Returns -1 for anything outside 0–7, which ends an octal escape.
int octalValue(char c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// One line of the file: [start, end) of the text, and its first "=" outside quotes (-1: none).
struct Line {
    qsizetype start = 0;
    qsizetype end = 0;
    // An absolute index into the whole text, not into the line; read subtracts start before
    // slicing.
    qsizetype equals = -1;
};

// The next line from pos on, split as QSettings splits them: a line break inside quotes or
// after a backslash continues the line, and ";" outside quotes starts a comment that runs to the
// end of its line. Blank lines and comments are skipped.
std::optional<Line> nextLine(QByteArrayView text, qsizetype& pos) {
    const qsizetype size = text.size();
    for (;;) {
        while (pos < size && isBlank(text[pos])) ++pos;
        if (pos >= size) return std::nullopt;
        if (text[pos] != ';') break;
        while (pos < size && !isLineBreak(text[pos])) ++pos;
    }
    Line line{pos, pos, -1};
    bool inQuotes = false;
    qsizetype i = pos;
    while (i < size) {
        const char c = text[i];
        // The break or ";" is left unconsumed, so the next call skips a trailing comment as its
        // own line.
        if ((isLineBreak(c) || c == ';') && !inQuotes) break;
        ++i;
        // Only the first unquoted "=" counts, so "a=b=c" gives key "a" and value "b=c".
        if (c == '=' && !inQuotes && line.equals < 0) {
            line.equals = i - 1;
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == '\\' && i < size) {
            const char escaped = text[i++];
            // "\r\n" and "\n\r" are one line break.
            if (i < size && isLineBreak(escaped) && isLineBreak(text[i]) && text[i] != escaped) ++i;
        }
    }
    // end stops before the break or comment, so content never includes them.
    line.end = i;
    pos = i;
    return line;
}

// A key or section name: "\" stands for "/", "%XX" and "%UXXXX" for other characters.
QString unescapedKey(QByteArrayView escaped) {
    const QString text = QString::fromUtf8(escaped);
    QString key;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\\') {
            key += u'/';
            ++i;
            continue;
        }
        // "%UXXXX" is tried before "%XX", e.g. "%20" gives a space and "%U0041" gives "A". When
        // the digits are missing or not hex, the "%" is kept as a plain character.
        const bool wide = c == u'%' && i + 1 < text.size() && text[i + 1] == u'U';
        const qsizetype digits = wide ? 4 : 2;
        const qsizetype first = i + (wide ? 2 : 1);
        bool ok = false;
        const ushort code = c == u'%' && first + digits <= text.size()
                                ? QStringView(text).sliced(first, digits).toUShort(&ok, 16)
                                : 0;
        if (!ok) {
            key += c;
            ++i;
            continue;
        }
        key += QChar(code);
        i = first + digits;
    }
    return key;
}

// A value's text, unescaped as QSettings does: quotes group, a backslash escapes, unquoted
// blanks around it are dropped, and a comma outside quotes makes the value a list.
struct Unescaped {
    // The unescaped text; for a list the items stay joined with commas.
    QString text;
    // True once an unquoted comma was seen.
    bool list = false;
};

Unescaped unescapedValue(QByteArrayView raw) {
    Unescaped result;
    // A text may well begin with U+FEFF; only the file's first bytes are a byte order mark.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const qsizetype size = raw.size();
    qsizetype i = 0;
    bool inQuotes = false;
    bool quoted = false;
    // Blanks before this index of the text are kept when the end is trimmed.
    qsizetype keep = 0;
    const auto skipBlanks = [&] {
        while (i < size && (raw[i] == ' ' || raw[i] == '\t')) ++i;
        // Everything already in the text, including blanks just unquoted, is now protected from
        // trimming.
        keep = result.text.size();
    };
    const auto trimEnd = [&] {
        qsizetype end = result.text.size();
        while (end > keep && (result.text[end - 1] == u' ' || result.text[end - 1] == u'\t')) --end;
        result.text.truncate(end);
    };
    // A number escape ("\x41", "\101") runs as long as digits follow.
    const auto number = [&](int base, char16_t value) {
        while (i < size) {
            const int digit = base == 16 ? hexValue(raw[i]) : octalValue(raw[i]);
            if (digit < 0) break;
            value = static_cast<char16_t>(value * base + digit);
            ++i;
        }
        result.text += QChar(value);
        keep = result.text.size();
    };

    skipBlanks();
    while (i < size) {
        const char c = raw[i];
        if (c == '\\') {
            // A backslash at the very end ends the value there.
            if (++i >= size) return result;
            const char e = raw[i++];
            static constexpr char kNamed[][2] = {
                {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool named = false;
            // Each letter matches at most one row, so there is no need to stop early.
            for (const auto& [letter, value] : kNamed) {
                if (e == letter) {
                    result.text += QLatin1Char(value);
                    named = true;
                }
            }
            if (named) {
                keep = result.text.size();
            } else if (e == 'x' && i < size && hexValue(raw[i]) >= 0) {
                number(16, 0);
            } else if (octalValue(e) >= 0) {
                // An octal escape's first digit is the escaped character itself, so it seeds the
                // value.
                number(8, static_cast<char16_t>(octalValue(e)));
            } else {
                // A line break after a backslash continues the value; any other character
                // after one is dropped.
                if (isLineBreak(e) && i < size && isLineBreak(raw[i]) && raw[i] != e) ++i;
                keep = result.text.size();
            }
        } else if (c == '"') {
            // quoted stays true after the closing quote, so the value's trailing blanks are not
            // trimmed.
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) skipBlanks();
        } else if (c == ',' && !inQuotes) {
            // Unquoted blanks before a comma are trimmed, e.g. ` a , "b " ` gives "a,b " with list
            // set.
            if (!quoted) trimEnd();
            result.list = true;
            result.text += u',';
            quoted = false;
            ++i;
            skipBlanks();
        } else {
            // A plain run stops at every backslash, quote or comma. The runs are decoded as UTF-8
            // piece by piece, and they split only at those ASCII bytes.
            qsizetype j = i + 1;
            while (j < size && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',') ++j;
            result.text += utf8(raw.sliced(i, j - i));
            i = j;
        }
    }
    if (!quoted) trimEnd();
    return result;
}

// A plain text, or the value's text as it stands when it is anything else.
QVariant value(QByteArrayView raw) {
    const Unescaped unescaped = unescapedValue(raw);
    // QSettings writes a text that starts with "@" with a second one; with one only, the value
    // is a typed one ("@Variant(…)", "@ByteArray(…)", "@Invalid()", …).
    if (unescaped.list || (unescaped.text.startsWith(u'@') && !unescaped.text.startsWith(u"@@")))
        return QByteArray(raw.data(), raw.size());
    // The doubled "@" is undone, e.g. "@@x" reads as the text "@x".
    if (unescaped.text.startsWith(u'@')) return unescaped.text.sliced(1);
    return unescaped.text;
}

void appendEscapedKey(const QString& key, QByteArray& out) {
    for (const QChar c : key) {
        const char16_t code = c.unicode();
        // The reverse of unescapedKey: "/" becomes "\", and "a b" becomes "a%20b".
        if (code == u'/') {
            out += '\\';
        } else if ((code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') ||
                   (code >= u'0' && code <= u'9') || code == u'_' || code == u'-' || code == u'.') {
            out += static_cast<char>(code);
        } else if (code <= 0xff) {
            // Characters up to 0xFF use two hex digits and wider ones use "%U" with four.
            out += '%' + QByteArray::number(code, 16).toUpper().rightJustified(2, '0');
        } else {
            out += "%U" + QByteArray::number(code, 16).toUpper().rightJustified(4, '0');
        }
    }
}

void appendEscapedText(const QString& text, QByteArray& out) {
    const qsizetype start = out.size();
    bool quote = false;
    // After "\0" or "\x1f", a hexadecimal digit would read as part of the number.
    bool hexMayFollow = false;
    QString plain;
    const auto flush = [&] {
        out += plain.toUtf8();
        plain.clear();
    };
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // Any of these characters makes the whole text quoted, since unquoted they would end the
        // line, split a list or start a value.
        if (code == u';' || code == u',' || code == u'=') quote = true;
        // The character is written as a hex escape, and hexMayFollow stays set. For example, "\0"
        // followed by "1" becomes "\0\x31", so reading back does not merge the digit into the
        // number.
        if (hexMayFollow && code < 0x80 && hexValue(static_cast<char>(code)) >= 0) {
            flush();
            out += "\\x" + QByteArray::number(code, 16);
            continue;
        }
        hexMayFollow = false;
        const char* named = nullptr;
        switch (code) {
            case u'\a':
                named = "\\a";
                break;
            case u'\b':
                named = "\\b";
                break;
            case u'\f':
                named = "\\f";
                break;
            case u'\n':
                named = "\\n";
                break;
            case u'\r':
                named = "\\r";
                break;
            case u'\t':
                named = "\\t";
                break;
            case u'\v':
                named = "\\v";
                break;
            case u'"':
                named = "\\\"";
                break;
            case u'\\':
                named = "\\\\";
                break;
            default:
                break;
        }
        if (named) {
            flush();
            out += named;
        } else if (code == 0) {
            flush();
            out += "\\0";
            hexMayFollow = true;
        } else if (code <= 0x1f) {
            flush();
            out += "\\x" + QByteArray::number(code, 16);
            hexMayFollow = true;
        } else {
            plain += c;
        }
    }
    flush();
    // The text is also quoted if its written form starts or ends with a space, because
    // unescapedValue trims unquoted blanks.
    if (quote || (out.size() > start && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

void appendValue(const QVariant& value, QByteArray& out) {
    if (!value.isValid()) {
        out += "@Invalid()";
        return;
    }
    switch (value.typeId()) {
        case QMetaType::QByteArray:
            // Raw bytes from read go back verbatim.
            out += value.toByteArray();
            return;
        case QMetaType::Bool:
            out += value.toBool() ? "true" : "false";
            return;
        case QMetaType::QStringList: {
            const QStringList items = value.toStringList();
            for (qsizetype i = 0; i < items.size(); ++i) {
                // Items are joined with ", ", which unescapedValue reads back as a list.
                if (i > 0) out += ", ";
                appendEscapedText(items[i], out);
            }
            // An empty list has no text form of its own, so it is written as an invalid value.
            if (items.isEmpty()) out += "@Invalid()";
            return;
        }
        default: {
            const QString text = value.toString();
            // A leading "@" is doubled so that reading it back gives text, not a typed value.
            appendEscapedText(text.startsWith(u'@') ? u'@' + text : text, out);
            return;
        }
    }
}

bool readDevice(QIODevice& device, QSettings::SettingsMap& map) {
    // Reading cannot fail: unparseable lines are skipped.
    map = read(device.readAll());
    return true;
}

bool writeDevice(QIODevice& device, const QSettings::SettingsMap& map) {
    const QByteArray text = write(map);
    // Succeeds only if every byte was written.
    return device.write(text) == text.size();
}

}  // namespace

QSettings::SettingsMap read(QByteArrayView text) {
    // The byte order mark at the very start is dropped, so the first key is not prefixed with it.
    if (text.startsWith("\xef\xbb\xbf")) text = text.sliced(3);
    QSettings::SettingsMap values;
    QString section;
    qsizetype pos = 0;
    while (const std::optional<Line> line = nextLine(text, pos)) {
        const QByteArrayView content = text.sliced(line->start, line->end - line->start);
        // A header without "]" takes the rest of the line as its name.
        if (content.startsWith('[')) {
            const qsizetype close = content.indexOf(']');
            const QByteArrayView name =
                content.first(close < 0 ? content.size() : close).sliced(1).trimmed();
            // "[General]" in any case means keys without a section; "[%General]" is a real section
            // called "General", as written by write.
            if (name.compare("general", Qt::CaseInsensitive) == 0) {
                section.clear();
            } else if (name.compare("%general", Qt::CaseInsensitive) == 0) {
                section = QString::fromLatin1(name.sliced(1)) + u'/';
            } else {
                section = unescapedKey(name) + u'/';
            }
            continue;
        }
        // A line without an unquoted "=" is skipped.
        if (line->equals < 0) continue;
        const qsizetype equals = line->equals - line->start;
        const QString key = unescapedKey(content.first(equals).trimmed());
        // A later duplicate key replaces the earlier one in the map.
        values.insert(section + key, value(content.sliced(equals + 1)));
    }
    return values;
}

QByteArray write(const QSettings::SettingsMap& values) {
    // By section, "[General]" (keys without a section) first.
    QMap<QString, QSettings::SettingsMap> sections;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        // Only the first "/" splits: "a/b/c" goes to section "a" with key "b/c", which is written
        // as "b\c".
        const QString section = slash < 0 ? QString() : it.key().first(slash);
        sections[section].insert(slash < 0 ? it.key() : it.key().sliced(slash + 1), it.value());
    }
    QByteArray text;
    // The map orders sections by name, and the empty name sorts first, so "[General]" leads.
    // Sections after the first are separated by a blank line.
    for (auto section = sections.begin(); section != sections.end(); ++section) {
        if (!text.isEmpty()) text += '\n';
        QByteArray name;
        appendEscapedKey(section.key(), name);
        if (name.isEmpty()) {
            name = "General";
        } else if (name.compare("general", Qt::CaseInsensitive) == 0) {
            // A real section named "General" gets a "%" so that read does not fold it into the
            // keys without a section.
            name.prepend('%');
        }
        text += '[' + name + "]\n";
        for (auto entry = section->begin(); entry != section->end(); ++entry) {
            appendEscapedKey(entry.key(), text);
            text += '=';
            appendValue(entry.value(), text);
            text += '\n';
        }
    }
    return text;
}

QSettings::Format format() {
    // The format is registered once, on the first call; later calls return the same handle.
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("ini"), readDevice, writeDevice);
    return registered;
}

}  // namespace pilo::ini_text
