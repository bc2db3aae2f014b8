// The plan file the apply mode works from, and the start marker.
#include "update/native_update_plan.h"
#include "platform/error.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pilo {
namespace {

// Every field is filled. The paths mix non-ASCII letters, spaces, '#', '%' and '?', which the
// file-URL form must escape. The envelope ends with a line break, a NUL and a 0xff byte, so it
// only survives if it is handled as raw bytes rather than as text.
NativeUpdatePlan samplePlan() {
    NativeUpdatePlan plan;
    plan.parentPID = 4242;
    plan.version = QStringLiteral("1.10.0");
    plan.arch = QStringLiteral("x86_64");
    // Names that need percent-encoding in a URL.
    plan.destination = QString::fromUtf8("/home/测试 user/Applications/墨舟.app");
    plan.staged = QString::fromUtf8("/home/测试 user/Applications/.pilo-update-A#1%2.app");
    plan.backup = QString::fromUtf8("/home/测试 user/Applications/.pilo-previous-B?.app");
    plan.envelope = QByteArray("{\"payload\":\"{}\",\"signature\":\"AA==\"}\n\x00\xff", 40);
    plan.publicKey = QByteArray(32, '\x07');
    plan.token = QStringLiteral("6F1C2E7A-0B0D-4A53-9C1E-2C9D2A7F4B10");
    return plan;
}

// Round trip through a real file. The object read back must equal the one written. The file must
// be created readable and writable by its owner only. The encoded JSON must have the expected
// shape, and both marker paths must be the plan path with a suffix.
TEST(NativeUpdatePlan, WritingAndReadingGivesTheSameBytesAndPaths) {
    QTemporaryDir dir;
    const QString path = dir.filePath("plan.json");
    const NativeUpdatePlan plan = samplePlan();
    plan.write(path);
    const NativeUpdatePlan read = NativeUpdatePlan::read(path);
    EXPECT_EQ(read, plan);
    // The envelope bytes are compared on their own as well as through the plan's equality.
    EXPECT_EQ(read.envelope, plan.envelope);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // Masking with 0777 keeps only the permission bits; 0600 is owner read and write, with nothing
    // for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const QJsonObject object = QJsonDocument::fromJson(plan.encode()).object();
    // Nine members, one for each field samplePlan sets: parentPID, version, arch, destination,
    // staged, backup, envelope, publicKey and token.
    EXPECT_EQ(object.size(), 9);
    // Paths are stored as file URLs with an empty host, hence the three slashes before "home".
    EXPECT_TRUE(object.value("destination").toString().startsWith("file:///home/"));
    EXPECT_TRUE(object.value("parentPID").isDouble());
    EXPECT_EQ(NativeUpdatePlan::readyMarkerPath(path), path + ".ready");
    EXPECT_EQ(NativeUpdatePlan::startMarkerPath(path), path + ".started");
}

// Each case copies the good object, changes exactly one member and expects decode to throw Error.
// The final unchanged decode shows that the failures come from the changes, not from the base
// object.
TEST(NativeUpdatePlan, AnythingButAWellFormedPlanIsADecodingError) {
    const QJsonObject good = QJsonDocument::fromJson(samplePlan().encode()).object();
    struct Case {
        const char* name;
        const char* member;
        // An undefined value means the member is removed instead of replaced.
        QJsonValue value;  // undefined: removed
    } cases[] = {
        {"missing token", "token", QJsonValue(QJsonValue::Undefined)},
        {"pid as text", "parentPID", "4242"},
        {"pid beyond 32 bits", "parentPID", 4294967296.0},
        {"pid with a fraction", "parentPID", 1.5},
        {"web address", "staged", "https://example.com/a.app"},
        {"relative path", "backup", "a.app"},
        {"file URL with a host", "destination", "file://server/Applications/a.app"},
        // Qt takes a path that starts with ":" for one of its resources, and so for absolute.
        {"path that is no path of the file system", "destination", "file:::/Applications/a.app"},
        {"relative path after a colon", "staged", "file::Applications/.pilo-update-a.app"},
        {"envelope not Base64", "envelope", "not base64!"},
        {"key with a line break", "publicKey", "AAAA\nAAAA"},
        {"version as a number", "version", 1},
    };
    for (const Case& c : cases) {
        QJsonObject changed = good;
        if (c.value.isUndefined()) {
            changed.remove(QLatin1String(c.member));
        } else {
            changed.insert(QLatin1String(c.member), c.value);
        }
        EXPECT_THROW(NativeUpdatePlan::decode(QJsonDocument(changed).toJson()), Error) << c.name;
    }
    // Valid JSON whose root is an array, not an object.
    EXPECT_THROW(NativeUpdatePlan::decode("[]"), Error);
    EXPECT_THROW(NativeUpdatePlan::read("/nonexistent/plan.json"), Error);
    EXPECT_NO_THROW(NativeUpdatePlan::decode(QJsonDocument(good).toJson()));
}

// A marker must carry both version and token: a JSON object with only the version, or bare text,
// is rejected.
TEST(NativeUpdateStartMarker, RoundTripsAndRefusesOtherShapes) {
    const NativeUpdateStartMarker marker{"1.10.0", "TOKEN"};
    const NativeUpdateStartMarker read = NativeUpdateStartMarker::decode(marker.encode());
    EXPECT_EQ(read.version, marker.version);
    EXPECT_EQ(read.token, marker.token);
    EXPECT_THROW(NativeUpdateStartMarker::decode(R"({"version": "1.10.0"})"), Error);
    EXPECT_THROW(NativeUpdateStartMarker::decode("TOKEN"), Error);
}

}  // namespace
}  // namespace pilo
