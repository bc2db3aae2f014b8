/*
 * Exercises TranslationCache, which keys translations by source lines, direction and line mode. It
 * evicts by least recent use and by an estimated byte size, and saves everything as one JSON
 * document of schema, scope, revision and entries carrying values and a used stamp. The fixture
 * opens caches on a file in a temporary folder; writeFile and readFile let tests seed or inspect
 * that document directly. Each put carries the generation read before the request and an optional
 * revision. Loading validates the document as a whole and each entry on its own.
 */
#include "translation/translation_cache.h"
#include "platform/error.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace pilo {
namespace {

// Loads accept only a file whose scope equals the scope the cache was opened with, so every seeded
// document uses this value.
const QString kScope = QStringLiteral("https://127.0.0.1:1/");
const QString kZhEn = QStringLiteral("zh_to_en");
// One Unicode scalar, two UTF-16 units.
const QString kAstral = QString::fromUtf8("\U00020000");
// The largest integer JSON numbers carry exactly.
constexpr quint64 kMaxUsed = quint64(1) << 53;

class TranslationCacheTest : public ::testing::Test {
  protected:
    // The support folder does not exist at first. writeFile creates it for seeded files, and a
    // store creates it with mode 0700.
    QString path() const { return dir.path() + QStringLiteral("/support/translation-cache.json"); }
    // The defaults of 3000 entries and 4194304 bytes are the limits the tests count against. Each
    // call builds a new cache that reads the file afresh.
    TranslationCache open(qsizetype maxEntries = 3000, qint64 maxBytes = 4194304) const {
        return TranslationCache(path(), kScope, maxEntries, maxBytes);
    }
    void writeFile(const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(path()).path());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QJsonObject readFile() const {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // Recomputes the byte total from entrySize, so tests can check that bytes() stays equal to it
    // after stores, loads and renumbering.
    static qint64 sumOfSizes(const TranslationCache& cache) {
        qint64 total = 0;
        for (const auto& entry : cache.entries()) total += TranslationCache::entrySize(entry);
        return total;
    }
    QTemporaryDir dir;
};

TEST_F(TranslationCacheTest, StoresAndFindsByTextDirectionAndMode) {
    auto cache = open();
    cache.put({"你好"}, kZhEn, false, {"hello"}, cache.generation(), std::nullopt);
    EXPECT_EQ(cache.get({"你好"}, kZhEn, false), QStringList{"hello"});
    EXPECT_EQ(cache.get({"你好"}, kZhEn, true), std::nullopt) << "the mode is part of the key";
    EXPECT_EQ(cache.get({"你好"}, "en_to_zh", false), std::nullopt);

    cache.put({"一", "二"}, kZhEn, true, {"one", "two"}, cache.generation(), std::nullopt);
    EXPECT_EQ(cache.get({"一", "二"}, kZhEn, true), (QStringList{"one", "two"}));
    // Values that do not fit the request are refused, not stored.
    cache.put({"三"}, kZhEn, false, {"a", "b"}, cache.generation(), std::nullopt);
    cache.put({"四"}, kZhEn, false, {"  \n"}, cache.generation(), std::nullopt);
    // Two values for one text and a blank value were both refused, so only the two good entries
    // count.
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.bytes(), sumOfSizes(cache));

    // A fresh cache reads the same entries and continues the clock.
    auto reloaded = open();
    EXPECT_EQ(reloaded.count(), 2);
    // Hits raise an entry's used stamp and the clock in memory only, and the file is rewritten on
    // the next store. The final get above is therefore missing from the file. The reloaded clock,
    // taken from the largest stored stamp, is one lower.
    EXPECT_EQ(reloaded.clock(), cache.clock() - 1) << "the last hit was not written";
    EXPECT_EQ(reloaded.bytes(), sumOfSizes(reloaded));
    EXPECT_EQ(reloaded.get({"你好"}, kZhEn, false), QStringList{"hello"});
}

TEST_F(TranslationCacheTest, EvictsLeastRecentlyUsedAndKeepsReadEntries) {
    auto cache = open(3);
    for (const char* text : {"a", "b", "c"}) {
        cache.put({text}, kZhEn, false, {QString(text).toUpper()}, cache.generation(),
                  std::nullopt);
    }
    ASSERT_TRUE(cache.get({"a"}, kZhEn, false));  // a is now newer than b and c
    // With capacity 3, storing d evicts b, the least recently used entry, and not a, which was
    // stored first but read since.
    cache.put({"d"}, kZhEn, false, {"D"}, cache.generation(), std::nullopt);
    EXPECT_TRUE(cache.get({"a"}, kZhEn, false));
    EXPECT_FALSE(cache.get({"b"}, kZhEn, false));
    EXPECT_TRUE(cache.get({"c"}, kZhEn, false));
    EXPECT_TRUE(cache.get({"d"}, kZhEn, false));
}

// The seeded file holds 3000 entries stamped 1 to 3000, and the clock loads as the largest stamp.
// One more store evicts only the entry stamped 1, which leaves the count at 3000.
TEST_F(TranslationCacheTest, The3001stEntryEvictsExactlyTheOldest) {
    auto seed = open();
    QJsonObject entries;
    for (int i = 1; i <= 3000; ++i) {
        // Keys are built by the cache itself, so the seeded file uses exactly the form a load
        // accepts.
        const QString key = seed.key({QString::number(i)}, kZhEn, false);
        entries.insert(
            key, QJsonObject{{"values", QJsonArray{QStringLiteral("v%1").arg(i)}}, {"used", i}});
    }
    writeFile(QJsonDocument(QJsonObject{{"schema", 1},
                                        {"scope", kScope},
                                        {"revision", "unversioned-v1"},
                                        {"entries", entries}})
                  .toJson(QJsonDocument::Compact));
    auto cache = open();
    ASSERT_EQ(cache.count(), 3000);
    EXPECT_EQ(cache.clock(), 3000u);
    cache.put({"new"}, kZhEn, false, {"fresh"}, cache.generation(), std::nullopt);
    EXPECT_EQ(cache.count(), 3000);
    EXPECT_FALSE(cache.get({"1"}, kZhEn, false));
    EXPECT_TRUE(cache.get({"2"}, kZhEn, false));
    EXPECT_TRUE(cache.get({"new"}, kZhEn, false));
}

// Trimming goes 1024 bytes below the limit, so with 2048 every store ends at 1024 estimated bytes
// or fewer. Entries holding 300 characters each leave room for only the newest two.
TEST_F(TranslationCacheTest, TrimsByEstimatedBytesBelowTheLimit) {
    const qint64 maxBytes = 2048;
    auto cache = open(3000, maxBytes);
    const QString big(300, QChar('x'));
    for (int i = 0; i < 10; ++i) {
        cache.put({QString::number(i)}, kZhEn, false, {big}, cache.generation(), std::nullopt);
        EXPECT_LE(cache.bytes(), maxBytes - 1024);
    }
    EXPECT_EQ(cache.count(), 2);
    EXPECT_TRUE(cache.get({"9"}, kZhEn, false));
}

TEST_F(TranslationCacheTest, LoadDropsInvalidEntriesOneByOne) {
    auto seed = open();
    const QString good = seed.key({"好"}, kZhEn, false);
    QJsonArray tooMany;
    for (int i = 0; i < 201; ++i) tooMany.append(QStringLiteral("x"));
    QJsonArray justEnough;
    for (int i = 0; i < 200; ++i) justEnough.append(QStringLiteral("x"));
    // Rejected one by one: an upper-case key (the F makes sure at least one letter changes), a
    // 63-character key, 201 values, no values, a blank value, and a key ending in a newline. Kept:
    // the good key and the entry of 200 values.
    const QJsonObject entries{
        {good, QJsonObject{{"values", QJsonArray{"good"}}, {"used", 7}}},
        {good.toUpper().replace(0, 1, "F"),
         QJsonObject{{"values", QJsonArray{"upper"}}, {"used", 1}}},
        {good.left(63), QJsonObject{{"values", QJsonArray{"short"}}, {"used", 1}}},
        {QString(64, QChar('b')), QJsonObject{{"values", tooMany}, {"used", 1}}},
        {QString(64, QChar('c')), QJsonObject{{"values", justEnough}, {"used", 1}}},
        {QString(64, QChar('d')), QJsonObject{{"values", QJsonArray{}}, {"used", 1}}},
        {QString(64, QChar('e')), QJsonObject{{"values", QJsonArray{"ok", " \t"}}, {"used", 1}}},
        {QString(64, QChar('f')) + "\n", QJsonObject{{"values", QJsonArray{"eol"}}, {"used", 1}}},
    };
    // Indented output here, unlike the compact seeds elsewhere, shows that loading does not depend
    // on the layout.
    writeFile(QJsonDocument(QJsonObject{{"schema", 1},
                                        {"scope", kScope},
                                        {"revision", "unversioned-v1"},
                                        {"entries", entries}})
                  .toJson());
    auto cache = open();
    EXPECT_EQ(cache.count(), 2);
    EXPECT_TRUE(cache.entries().contains(good));
    EXPECT_TRUE(cache.entries().contains(QString(64, QChar('c'))));
    // The clock equals the good entry's stamp, 7, the largest among the kept entries.
    EXPECT_EQ(cache.clock(), 7u);
    EXPECT_EQ(cache.get({"好"}, kZhEn, false), QStringList{"good"});
}

// Unlike the per-entry checks above, these faults make the whole file unusable. They are a foreign
// scope, schema 2, an empty revision or one over 128 scalars, a missing, negative or over-2^53
// used stamp, a number among the values, broken JSON, and a top-level array. Each gives an empty
// cache with the default revision.
TEST_F(TranslationCacheTest, UnusableFilesGiveAnEmptyCacheAndAreReplacedOnWrite) {
    auto seed = open();
    const QString key = seed.key({"好"}, kZhEn, false);
    const QJsonObject entry{{"values", QJsonArray{"good"}}, {"used", 1}};
    auto document = [&](QJsonValue schema, QJsonValue scope, QJsonValue revision,
                        QJsonObject entries) {
        return QJsonDocument(QJsonObject{{"schema", schema},
                                         {"scope", scope},
                                         {"revision", revision},
                                         {"entries", entries}})
            .toJson(QJsonDocument::Compact);
    };
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"foreign scope", document(1, "https://other.example/", "unversioned-v1", {{key, entry}})},
        {"schema 2", document(2, kScope, "unversioned-v1", {{key, entry}})},
        {"empty revision", document(1, kScope, "", {{key, entry}})},
        {"revision of 129", document(1, kScope, QString(129, QChar('r')), {{key, entry}})},
        {"revision of 129 astral characters",
         document(1, kScope, kAstral.repeated(129), {{key, entry}})},
        {"entry without used",
         document(1, kScope, "unversioned-v1", {{key, QJsonObject{{"values", QJsonArray{"x"}}}}})},
        {"negative used",
         document(1, kScope, "unversioned-v1",
                  {{key, QJsonObject{{"values", QJsonArray{"x"}}, {"used", -1}}}})},
        {"used past 2^53",
         document(1, kScope, "unversioned-v1",
                  {{key, QJsonObject{{"values", QJsonArray{"x"}},
                                     {"used", static_cast<qint64>(kMaxUsed + 1)}}}})},
        {"number among values",
         document(1, kScope, "unversioned-v1",
                  {{key, QJsonObject{{"values", QJsonArray{1}}, {"used", 1}}}})},
        {"not JSON", QByteArray("{\"schema\":1,")},
        {"array", QByteArray("[]")},
    };
    for (const auto& c : cases) {
        writeFile(c.bytes);
        auto cache = open();
        EXPECT_EQ(cache.count(), 0) << c.name;
        EXPECT_EQ(cache.revision(), "unversioned-v1") << c.name;
    }
    // Revisions of up to 128 characters are usable, counted in Unicode scalars.
    for (const QString& usable :
         {QString(128, QChar('r')), kAstral.repeated(128), kAstral.repeated(127) + "r"}) {
        writeFile(document(1, kScope, usable, {}));
        EXPECT_EQ(open().revision(), usable) << usable.size();
    }

    // The next store replaces the foreign file.
    writeFile(cases[0].bytes);
    auto cache = open();
    // cases[0] is the foreign-scope file. A store over it writes a document carrying this cache's
    // own scope.
    cache.put({"x"}, kZhEn, false, {"y"}, cache.generation(), std::nullopt);
    EXPECT_EQ(readFile().value("scope").toString(), kScope);
}

TEST_F(TranslationCacheTest, FileOneByteOverTheLimitIsIgnoredEntirely) {
    auto seed = open();
    const QString key = seed.key({"好"}, kZhEn, false);
    const qint64 maxBytes = 4194304;
    QByteArray bytes =
        QJsonDocument(
            QJsonObject{{"schema", 1},
                        {"scope", kScope},
                        {"revision", "unversioned-v1"},
                        {"entries", QJsonObject{{key, QJsonObject{{"values", QJsonArray{"good"}},
                                                                  {"used", 1}}}}}})
            .toJson(QJsonDocument::Compact);
    // The compact document is padded with spaces to exactly 4194304 bytes, the byte limit, and
    // still loads. One more space makes the file too large, so the whole file is ignored, good
    // entry included.
    bytes.append(
        QByteArray(maxBytes - bytes.size(), ' '));  // trailing white space is still valid JSON
    writeFile(bytes);
    EXPECT_EQ(open().count(), 1) << "exactly at the limit loads";
    bytes.append(' ');
    writeFile(bytes);
    EXPECT_EQ(open().count(), 0);
}

TEST_F(TranslationCacheTest, NewRevisionEmptiesTheCacheThenStoresUnderIt) {
    auto cache = open();
    cache.put({"a"}, kZhEn, false, {"A"}, cache.generation(), QStringLiteral("r1"));
    cache.put({"b"}, kZhEn, false, {"B"}, cache.generation(), QStringLiteral("r1"));
    EXPECT_EQ(cache.count(), 2);
    // A fresh cache starts at the default revision, so the first r1 store already emptied it
    // before storing. This r2 store drops a and b and leaves c.
    cache.put({"c"}, kZhEn, false, {"C"}, cache.generation(), QStringLiteral("r2"));
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.revision(), "r2");
    EXPECT_TRUE(cache.get({"c"}, kZhEn, false));
    EXPECT_EQ(readFile().value("revision").toString(), "r2");
    // Missing, empty or over-long revisions are ignored.
    cache.put({"d"}, kZhEn, false, {"D"}, cache.generation(), QString());
    cache.put({"e"}, kZhEn, false, {"E"}, cache.generation(), QString(129, QChar('r')));
    cache.put({"f"}, kZhEn, false, {"F"}, cache.generation(), kAstral.repeated(129));
    EXPECT_EQ(cache.revision(), "r2");
    // d, e and f are stored under r2 beside c, which makes four.
    EXPECT_EQ(cache.count(), 4);
    // The length is counted in Unicode scalars, not UTF-16 units.
    cache.put({"g"}, kZhEn, false, {"G"}, cache.generation(), kAstral.repeated(128));
    EXPECT_EQ(cache.revision(), kAstral.repeated(128));
    EXPECT_EQ(cache.count(), 1);
}

// A loaded stamp of 2^53 sets the clock there. The next store would pass the largest exact JSON
// integer, so the cache renumbers entries by recency: old 1, recent 2, new 3, clock 3.
TEST_F(TranslationCacheTest, ClockAtTheLargestExactNumberRenumbersInsteadOfPassingIt) {
    auto seed = open();
    const QJsonObject entries{
        {seed.key({"old"}, kZhEn, false), QJsonObject{{"values", QJsonArray{"OLD"}}, {"used", 5}}},
        {seed.key({"recent"}, kZhEn, false),
         QJsonObject{{"values", QJsonArray{"RECENT"}}, {"used", static_cast<qint64>(kMaxUsed)}}},
    };
    writeFile(QJsonDocument(QJsonObject{{"schema", 1},
                                        {"scope", kScope},
                                        {"revision", "unversioned-v1"},
                                        {"entries", entries}})
                  .toJson(QJsonDocument::Compact));
    auto cache = open();
    ASSERT_EQ(cache.count(), 2) << "the limit itself is readable";
    ASSERT_EQ(cache.clock(), kMaxUsed);
    cache.put({"new"}, kZhEn, false, {"NEW"}, cache.generation(), std::nullopt);
    EXPECT_EQ(cache.clock(), 3u);
    EXPECT_EQ(cache.bytes(), sumOfSizes(cache));

    // What was written loads again, with the recency order intact: the oldest goes first.
    auto reloaded = open(2);
    // Opened with room for two, the load keeps the two highest stamps. Old is dropped while recent
    // and new survive.
    EXPECT_EQ(reloaded.clock(), 3u);
    EXPECT_EQ(reloaded.count(), 2);
    EXPECT_FALSE(reloaded.get({"old"}, kZhEn, false));
    EXPECT_EQ(reloaded.get({"recent"}, kZhEn, false), QStringList{"RECENT"});
    EXPECT_EQ(reloaded.get({"new"}, kZhEn, false), QStringList{"NEW"});
}

TEST_F(TranslationCacheTest, AnswerRequestedBeforeClearIsNotStored) {
    auto cache = open();
    cache.put({"a"}, kZhEn, false, {"A"}, cache.generation(), std::nullopt);
    const quint64 before = cache.generation();
    // Taking the generation before clear stands for a request started earlier. Clear empties
    // memory and rewrites the file with no entries. A store under the older generation is then
    // discarded, while one under the current generation is kept.
    cache.clear();
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(readFile().value("entries").toObject().size(), 0);
    cache.put({"b"}, kZhEn, false, {"B"}, before, std::nullopt);
    EXPECT_FALSE(cache.get({"b"}, kZhEn, false));
    cache.put({"b"}, kZhEn, false, {"B"}, cache.generation(), std::nullopt);
    EXPECT_TRUE(cache.get({"b"}, kZhEn, false));
}

// The file must be readable by its owner only (0600) and its folder must be 0700. Afterwards the
// folder holds just the cache file, hidden files included.
TEST_F(TranslationCacheTest, WritesPrivatelyAndAtomically) {
    auto cache = open();
    cache.put({"a"}, kZhEn, false, {"A"}, cache.generation(), std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path()).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(QDir(QFileInfo(path()).path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file is left behind";
}

// With a 1200-byte limit and a scope over 2000 characters, the store succeeds in memory, but the
// document is too large to write, so the earlier file content stays.
TEST_F(TranslationCacheTest, DocumentOverTheLimitKeepsThePreviousFile) {
    // The entries fit the byte estimate, but the document with its long scope does not.
    const QString longScope = kScope + QString(2000, QChar('s'));
    TranslationCache cache(path(), longScope, 3000, 1200);
    writeFile("previous");
    cache.put({"a"}, kZhEn, false, {"A"}, cache.generation(), std::nullopt);
    EXPECT_EQ(cache.count(), 1);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "previous");
}

// The cache path lies under a regular file, so no folder can be made there and every write fails.
// The store still keeps its entry in memory, while clear throws Error.
TEST_F(TranslationCacheTest, ClearReportsAWriteFailureButStoresFailSilently) {
    QFile blocker(dir.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    TranslationCache cache(blocker.fileName() + QStringLiteral("/translation-cache.json"), kScope,
                           3000, 4194304);
    EXPECT_NO_THROW(cache.put({"a"}, kZhEn, false, {"A"}, cache.generation(), std::nullopt));
    EXPECT_TRUE(cache.get({"a"}, kZhEn, false)) << "kept in memory";
    EXPECT_THROW(cache.clear(), Error);
}

}  // namespace
}  // namespace pilo
