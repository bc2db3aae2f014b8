/*
 * Translates text word by word between Chinese and English from fixed tables, which are built into
 * two hash maps on first use. Chinese input is matched at each position against the longest
 * glossary entry first. English input is split into runs of word characters and the text between
 * them, and the longest phrase of space-separated words is matched. Both directions first turn the
 * text into pieces (translated word, punctuation, spaces, raw text) and then join them: English
 * gets spaces added, Chinese has them dropped. Characters with no match pass through unchanged.
 */
#include "server/glossary.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace pilo::server {
namespace {

// One glossary pair: zh is read as UTF-16 and en as Latin-1 when the tables are built.
struct Entry {
    const char16_t* zh;
    const char* en;
};

// Order matters only for the reverse direction: the first Chinese for an English text wins.
constexpr Entry kEntries[] = {
    {u"你好", "hello"},
    {u"您好", "hello"},
    {u"世界", "world"},
    {u"谢谢", "thank you"},
    {u"早上好", "good morning"},
    {u"早上", "morning"},
    {u"下午好", "good afternoon"},
    {u"晚上好", "good evening"},
    {u"晚安", "good night"},
    {u"再见", "goodbye"},
    {u"翻译", "translation"},
    {u"中文", "Chinese"},
    {u"英文", "English"},
    {u"中国", "China"},
    {u"我是", "I am"},
    {u"你是", "you are"},
    {u"我", "I"},
    {u"你", "you"},
    {u"他", "he"},
    {u"她", "she"},
    {u"我们", "we"},
    {u"是", "is"},
    {u"不", "not"},
    {u"好", "good"},
    {u"很", "very"},
    {u"很好", "very good"},
    {u"苹果", "apple"},
    {u"今天", "today"},
    {u"明天", "tomorrow"},
    {u"昨天", "yesterday"},
    {u"天气", "weather"},
    {u"朋友", "friend"},
    {u"喜欢", "like"},
    {u"爱", "love"},
    {u"学习", "study"},
    {u"工作", "work"},
    {u"电脑", "computer"},
    {u"文本", "text"},
    {u"问题", "question"},
    {u"名字", "name"},
    {u"请", "please"},
    {u"和", "and"},
    {u"有", "have"},
    {u"吃", "eat"},
    {u"喝", "drink"},
    {u"水", "water"},
    {u"书", "book"},
    {u"猫", "cat"},
    {u"狗", "dog"},
    {u"时间", "time"},
};

// English-only spellings that have no entry of their own above.
constexpr Entry kExtraEnglish[] = {
    {u"你好", "hi"},  {u"谢谢", "thanks"},    {u"是", "am"},    {u"是", "are"},
    {u"我是", "i'm"}, {u"翻译", "translate"}, {u"再见", "bye"},
};

// Both '，' and '、' map to ','. Going from English, the scan returns its first match, so ','
// becomes '，'.
constexpr std::pair<char16_t, char16_t> kPunctuation[] = {
    {u'。', u'.'}, {u'，', u','}, {u'、', u','}, {u'！', u'!'},
    {u'？', u'?'}, {u'；', u';'}, {u'：', u':'},
};

// longestZh limits the substring lengths tried at each Chinese position. longestEnWords limits how
// many words one English lookup may span.
struct Tables {
    QHash<QString, QString> zhToEn;
    QHash<QString, QString> enToZh;  // keys lower-case, words separated by one space
    qsizetype longestZh = 1;
    qsizetype longestEnWords = 1;
};

// A function-local static, so the tables are built once, on first use, and shared by every later
// call.
const Tables& tables() {
    static const Tables t = [] {
        Tables built;
        auto addEnglish = [&built](const QString& en, const QString& zh) {
            const QString key = en.toLower();
            // The first insert wins: "hello" maps back to 你好, not 您好. kExtraEnglish only adds
            // spellings that are not already keys.
            if (built.enToZh.contains(key)) return;
            built.enToZh.insert(key, zh);
            // The word count is the number of spaces plus one, so "thank you" counts 2.
            built.longestEnWords = std::max(built.longestEnWords, key.count(u' ') + 1);
        };
        for (const Entry& e : kEntries) {
            const QString zh = QString::fromUtf16(e.zh);
            built.zhToEn.insert(zh, QString::fromLatin1(e.en));
            // For example, 早上好 makes this 3.
            built.longestZh = std::max(built.longestZh, zh.size());
            addEnglish(QString::fromLatin1(e.en), zh);
        }
        for (const Entry& e : kExtraEnglish)
            addEnglish(QString::fromLatin1(e.en), QString::fromUtf16(e.zh));
        return built;
    }();
    return t;
}

std::optional<QChar> mapPunctuation(QChar c, bool fromChinese) {
    for (const auto& [zh, ascii] : kPunctuation) {
        if (fromChinese && c == QChar(zh)) return QChar(ascii);
        if (!fromChinese && c == QChar(ascii)) return QChar(zh);
    }
    return std::nullopt;
}

bool isHorizontalSpace(QChar c) {
    return c == u' ' || c == u'\t';
}

// A translated word, punctuation mapped along with it, a run of spaces or tabs, or other text
// passed through untouched.
enum class Kind { Word, Punct, Space, Raw };
struct Piece {
    Kind kind;
    QString text;
};

void append(std::vector<Piece>& pieces, Kind kind, QStringView text) {
    if (!pieces.empty() && pieces.back().kind == kind) {
        pieces.back().text += text;
    } else {
        pieces.push_back({kind, text.toString()});
    }
}

QString chineseToEnglish(const QString& text) {
    const Tables& t = tables();
    std::vector<Piece> pieces;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype matched = 0;
        // Longest first, capped by what remains of the text. "早上好" matches "good morning" before
        // "早上" can give "morning". The loop stops at the first hit.
        for (qsizetype len = std::min(t.longestZh, text.size() - i); len > 0 && !matched; --len) {
            const auto it = t.zhToEn.constFind(text.mid(i, len));
            if (it == t.zhToEn.constEnd()) continue;
            pieces.push_back({Kind::Word, it.value()});
            matched = len;
        }
        if (matched) {
            i += matched;
        } else if (const auto punct = mapPunctuation(text[i], true)) {
            pieces.push_back({Kind::Punct, QString(*punct)});
            ++i;
        } else {
            // An unmatched character is merged into the Raw piece before it, so untranslated text
            // stays one piece.
            append(pieces, Kind::Raw, QStringView(text).mid(i, 1));
            ++i;
        }
    }

    // English needs the spaces Chinese leaves out: around translated words and after
    // punctuation, unless whitespace is already there.
    QString out;
    // A space goes before every Word, and before any other non-punctuation piece that follows a
    // Word. "你好，世界！" gives hello | , | world | ! and joins as "hello, world!". "你好abc" gives
    // "hello abc".
    Kind previous = Kind::Raw;
    for (const Piece& piece : pieces) {
        const bool boundaryHasSpace =
            out.isEmpty() || out.back().isSpace() || piece.text.front().isSpace();
        const bool wantsSpace =
            piece.kind != Kind::Punct && (previous != Kind::Raw || piece.kind == Kind::Word);
        if (wantsSpace && !boundaryHasSpace) out += u' ';
        out += piece.text;
        previous = piece.kind;
    }
    return out;
}

// ASCII letters and the apostrophe only, so "i'm" is one word, while digits and hyphens split
// words.
bool isEnglishWordChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'\'';
}

QString englishToChinese(const QString& text) {
    const Tables& t = tables();

    // Alternating runs: words, and everything between them.
    struct Run {
        bool word;
        QStringView text;
    };
    std::vector<Run> runs;
    for (qsizetype i = 0; i < text.size();) {
        const bool word = isEnglishWordChar(text[i]);
        qsizetype end = i + 1;
        while (end < text.size() && isEnglishWordChar(text[end]) == word) ++end;
        runs.push_back({word, QStringView(text).mid(i, end - i)});
        i = end;
    }
    auto onlyHorizontalSpace = [](QStringView s) {
        return std::all_of(s.begin(), s.end(), isHorizontalSpace);
    };

    std::vector<Piece> pieces;
    for (size_t r = 0; r < runs.size();) {
        if (runs[r].word) {
            // Longest phrase first; a phrase spans words separated by plain spaces only.
            size_t used = 0;
            QString best;
            QString key = runs[r].text.toString().toLower();
            // Each step extends the key by the next word (w += 2 skips the separator run) and
            // remembers the longest hit. The key always joins words with a single space, so "good
            // morning" still matches 早上好. In that case used becomes 3 runs: word, separator, word.
            for (size_t w = r;;) {
                if (const auto it = t.enToZh.constFind(key); it != t.enToZh.constEnd()) {
                    best = it.value();
                    used = w - r + 1;
                }
                // Stop at the phrase limit, when no word run follows, or when the separator holds
                // anything but spaces or tabs, such as a newline.
                if (key.count(u' ') + 1 >= t.longestEnWords || w + 2 >= runs.size() ||
                    !onlyHorizontalSpace(runs[w + 1].text)) {
                    break;
                }
                w += 2;
                key += u' ' + runs[w].text.toString().toLower();
            }
            if (used) {
                pieces.push_back({Kind::Word, best});
                r += used;
            } else {
                // An unknown word is kept with its original case.
                append(pieces, Kind::Raw, runs[r].text);
                ++r;
            }
            continue;
        }
        for (const QChar c : runs[r].text) {
            // Punctuation is mapped only right after a translated word or mapped punctuation.
            // "Thank you." becomes "谢谢。", but in "v1.0" the '.' stays.
            const bool afterChinese = !pieces.empty() && (pieces.back().kind == Kind::Word ||
                                                          pieces.back().kind == Kind::Punct);
            if (const auto punct = afterChinese ? mapPunctuation(c, false) : std::nullopt) {
                pieces.push_back({Kind::Punct, QString(*punct)});
            } else {
                append(pieces, isHorizontalSpace(c) ? Kind::Space : Kind::Raw, QStringView(&c, 1));
            }
        }
        ++r;
    }

    // Chinese runs words together: spaces between translated words, and after Chinese
    // punctuation, disappear.
    QString out;
    // A space run is dropped only between two Words, or after Punct unless whitespace follows it.
    // "Hello world" becomes 你好世界. Leading and trailing spaces are always kept.
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].kind == Kind::Space && i > 0 && i + 1 < pieces.size()) {
            const Kind before = pieces[i - 1].kind;
            const Piece& after = pieces[i + 1];
            if ((before == Kind::Word && after.kind == Kind::Word) ||
                (before == Kind::Punct && !after.text.front().isSpace())) {
                continue;
            }
        }
        out += pieces[i].text;
    }
    return out;
}

}  // namespace

// An exact, case-sensitive match.
std::optional<Direction> parseDirection(const QString& name) {
    if (name == u"zh_to_en") return Direction::ZhToEn;
    if (name == u"en_to_zh") return Direction::EnToZh;
    return std::nullopt;
}

QString translate(const QString& text, Direction direction) {
    return direction == Direction::ZhToEn ? chineseToEnglish(text) : englishToChinese(text);
}

}  // namespace pilo::server
