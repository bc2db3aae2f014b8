// The portals' answers as the application reads them. Each answer travels as a real Response
// signal over a private peer connection, so the map arrives exactly as from the desktop: anything
// built of containers as a QDBusArgument in the sender's own shape.
#include "platform/linux/portal_answers.h"
#include "common/event_loop.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServer>
#include <QDir>

#include <gtest/gtest.h>

#include <optional>

// What another desktop might put where the list of bound shortcuts belongs: entries of two
// strings, D-Bus type a(ss).
struct TwoStrings {
    // The first string of each entry.
    QString id;
    QString trigger;
};

// Writes the entry as a D-Bus structure of two strings.
QDBusArgument& operator<<(QDBusArgument& argument, const TwoStrings& entry) {
    argument.beginStructure();
    argument << entry.id << entry.trigger;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TwoStrings& entry) {
    argument.beginStructure();
    argument >> entry.id >> entry.trigger;
    argument.endStructure();
    return argument;
}

// Lets a list of these entries be wrapped in a QVariant and marshalled.
Q_DECLARE_METATYPE(TwoStrings)

namespace pilo {
namespace {

// The request path and interface both the signal and the subscription use.
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/pilo");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Request");

class Receiver : public QObject {
    Q_OBJECT
  public:
    // Empty until a signal arrives, so an empty map can be told apart from no answer.
    std::optional<QVariantMap> results;
    uint code = 0;

  public Q_SLOTS:
    // Stores the answer code and results of the last Response signal.
    void response(uint answer, const QVariantMap& values) {
        code = answer;
        results = values;
    }
};

class PortalAnswers : public ::testing::Test {
  protected:
    // Metatypes are registered before any map holding these types is marshalled or read. The
    // server listens on a socket in the temp folder. The portal side connects as peer "portal",
    // and the server's side of that connection is stored as application_.
    void SetUp() override {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        qDBusRegisterMetaType<TwoStrings>();
        qDBusRegisterMetaType<QList<TwoStrings>>();
        server_ = std::make_unique<QDBusServer>(QStringLiteral("unix:tmpdir=") + QDir::tempPath());
        ASSERT_TRUE(server_->isConnected());
        QObject::connect(server_.get(), &QDBusServer::newConnection,
                         [this](const QDBusConnection& connection) { application_ = connection; });
        portal_ = QDBusConnection::connectToPeer(server_->address(), QStringLiteral("portal"));
        ASSERT_TRUE(test::waitUntil([&] { return application_.has_value(); }));
        // A peer connection has no bus names, so the subscription matches any sender on this path
        // and interface.
        ASSERT_TRUE(application_->connect(QString(), kPath, kInterface, QStringLiteral("Response"),
                                          &receiver_, SLOT(response(uint, QVariantMap))));
    }
    // The connections are released before the named peer is disconnected and the server goes away.
    void TearDown() override {
        application_.reset();
        portal_.reset();
        QDBusConnection::disconnectFromPeer(QStringLiteral("portal"));
        server_.reset();
    }

    // The results as the application receives them.
    QVariantMap carry(uint code, const QVariantMap& results) {
        // Cleared first, so the wait below sees this signal rather than an earlier one.
        receiver_.results.reset();
        QDBusMessage signal =
            QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Response"));
        signal << code << results;
        EXPECT_TRUE(portal_->send(signal));
        EXPECT_TRUE(test::waitUntil([&] { return receiver_.results.has_value(); }));
        EXPECT_EQ(receiver_.code, code);
        // Returns an empty map if no signal arrived, after the checks above have already failed.
        return receiver_.results.value_or(QVariantMap());
    }

    std::unique_ptr<QDBusServer> server_;
    std::optional<QDBusConnection> portal_;
    std::optional<QDBusConnection> application_;
    Receiver receiver_;
};

// Builds a list of PortalShortcut with the given ids, each having a description entry, so the
// shortcuts list is marshalled in the expected shape.
QVariant shortcuts(const QStringList& ids) {
    QList<PortalShortcut> list;
    for (const QString& id : ids) {
        list.append({id, {{QStringLiteral("description"), QStringLiteral("墨舟截图翻译")}}});
    }
    return QVariant::fromValue(list);
}

// A handle sent as an object path or as a string gives the same text. A nonzero code, a missing
// key, or a value of another type gives an empty string.
TEST_F(PortalAnswers, TheSessionIsThePathOrTextTheDesktopNames) {
    const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/1_1/pilo");
    const struct {
        const char* name;
        uint code;
        QVariantMap results;
        QString expected;
    } cases[] = {
        {"path", 0, {{"session_handle", QVariant::fromValue(QDBusObjectPath(session))}}, session},
        {"text", 0, {{"session_handle", session}}, session},
        {"refused", 1, {{"session_handle", session}}, QString()},
        {"missing", 0, {{"uri", session}}, QString()},
        {"a list", 0, {{"session_handle", shortcuts({session})}}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(portalSessionHandle(c.code, carry(c.code, c.results)), c.expected);
    }
}

// A refused answer or a missing list gives no result. An empty list, entries of another structure,
// a lone entry or a string each give an empty list instead.
TEST_F(PortalAnswers, BoundShortcutsAreThoseListedAndAListOfAnotherShapeBindsNone) {
    QList<TwoStrings> otherShape{{QStringLiteral("pilo-1-1"), QStringLiteral("LOGO+t")}};
    const struct {
        const char* name;
        uint code;
        QVariantMap results;
        std::optional<QStringList> expected;
    } cases[] = {
        {"listed",
         0,
         {{"shortcuts", shortcuts({"pilo-1-1", "pilo-1-2"})}},
         QStringList{"pilo-1-1", "pilo-1-2"}},
        {"an empty list", 0, {{"shortcuts", shortcuts({})}}, QStringList()},
        {"no list", 0, {}, std::nullopt},
        {"refused", 2, {{"shortcuts", shortcuts({"pilo-1-1"})}}, std::nullopt},
        // Reading these as the list of shortcuts used to crash inside libdbus.
        {"entries of two strings",
         0,
         {{"shortcuts", QVariant::fromValue(otherShape)}},
         QStringList()},
        {"a single entry",
         0,
         {{"shortcuts", QVariant::fromValue(PortalShortcut{QStringLiteral("pilo-1-1"), {}})}},
         QStringList()},
        {"a text", 0, {{"shortcuts", QStringLiteral("pilo-1-1")}}, QStringList()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(portalBoundShortcuts(c.code, carry(c.code, c.results)), c.expected);
    }
}

// A file URL is decoded into a local path, with %20 becoming a space. Another scheme, a non-string
// value or a missing uri gives no path.
TEST_F(PortalAnswers, AScreenshotIsALocalFileUrl) {
    const struct {
        const char* name;
        QVariantMap results;
        std::optional<QString> expected;
    } cases[] = {
        {"local",
         {{"uri", "file:///tmp/Screenshot%20from%202026.png"}},
         QStringLiteral("/tmp/Screenshot from 2026.png")},
        {"remote", {{"uri", "https://example.com/shot.png"}}, std::nullopt},
        {"not text", {{"uri", QVariant::fromValue(QDBusObjectPath("/tmp/shot"))}}, std::nullopt},
        {"missing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(portalScreenshotFile(carry(0, c.results)), c.expected);
    }
}

}  // namespace
}  // namespace pilo

#include "portal_answers_test.moc"
