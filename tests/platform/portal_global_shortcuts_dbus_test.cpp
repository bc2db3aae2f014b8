// The screenshot shortcut through a GlobalShortcuts portal of the test's own, on a private session
// bus, up to the point where the application starts a screenshot translation.
#include "common/event_loop.h"
#include "platform/key_codes.h"
#include "platform/linux/portal_global_shortcuts.h"
#include "platform/linux/portal_screenshot.h"
#include "preferences/preferences_texts.h"
#include "preferences/shortcuts_controller.h"
#include "preferences/user_defaults.h"
#include "support/private_session_bus.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

// An entry of the bound shortcuts the desktop lists in its answer, D-Bus type (sa{sv}).
struct BoundShortcut {
    QString id;
    QVariantMap properties;
};

// Writes the entry as one D-Bus structure, the string first and the dictionary second, which gives
// the (sa{sv}) signature. The field order must stay the same as in operator>> below.
QDBusArgument& operator<<(QDBusArgument& argument, const BoundShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// Reads the fields back in the same order operator<< wrote them. Both fields sit inside one
// structure, so the argument moves on to the next array entry as a whole.
const QDBusArgument& operator>>(const QDBusArgument& argument, BoundShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// Lets a BoundShortcut be held in a QVariant, which qDBusRegisterMetaType in the portal's
// constructor needs before an entry or a list of entries can be marshalled.
Q_DECLARE_METATYPE(BoundShortcut)

namespace pilo {
namespace {

// The published interface of the GlobalShortcuts portal. It answers on a thread of its own, as a
// portal in its own process would, while the application blocks in its first question.
class FakeGlobalShortcutsPortal final : public QDBusVirtualObject {
  public:
    // Registering both the entry and its list lets the empty "shortcuts" answer in BindShortcuts
    // carry the a(sa{sv}) signature rather than fail to marshal.
    explicit FakeGlobalShortcutsPortal(QDBusConnection bus) : bus_(std::move(bus)) {
        qDBusRegisterMetaType<BoundShortcut>();
        qDBusRegisterMetaType<QList<BoundShortcut>>();
    }

    // The path built by the last CreateSession, empty until then. It is locked because
    // handleMessage writes it on the portal's thread while the test reads it on its own.
    QString session() const {
        std::lock_guard lock(mutex_);
        return session_;
    }
    // By shortcut identifier.
    std::map<QString, QString> preferredTriggers() const {
        // Returns a copy, so the caller can iterate it after the lock is released while the portal
        // thread may still overwrite entries.
        std::lock_guard lock(mutex_);
        return preferredTriggers_;
    }

    // How the desktop answers BindShortcuts: 0 done, 1 cancelled by the user, 2 failed; and
    // whether its list of bound shortcuts comes back empty (the user declined them).
    std::atomic<uint> bindResponse{0};
    // Both flags are atomics because the test sets them on its thread and handleMessage reads them
    // on the portal's. They are meant to be set before publishPortal.
    std::atomic<bool> bindListsNone{false};

    // An empty introspection: the object is reached only through handleMessage, which dispatches
    // on interface and member.
    QString introspect(const QString&) const override { return {}; }

    // Returning true claims the call, and every claimed path sends its own reply. Returning false
    // leaves the call unhandled by this object.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        std::lock_guard lock(mutex_);
        // Builds the sender part of request and session paths from the caller's unique name. The
        // colon is dropped and dots become underscores, so ":1.42" gives "1_42".
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        // The request path the application can work out from its own handle_token. With sender
        // ":1.42" and token "t7" it is kPortalPath + "/request/1_42/t7".
        const auto requestPath = [&](const QVariantMap& options) {
            return kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                   options.value(QStringLiteral("handle_token")).toString();
        };
        const QString member = message.member();
        // A Properties.Get stands for the question whether the portal is there; it is counted
        // whatever property it names. It is answered at once, or held while holdPresence is set.
        if (message.interface() == QStringLiteral("org.freedesktop.DBus.Properties") &&
            member == QStringLiteral("Get")) {
            ++presenceQuestions_;
            if (holdPresence) {
                heldPresence_ = message;
                // With a delayed reply Qt sends no automatic answer when this returns. The stored
                // message is answered later by answerPresence.
                message.setDelayedReply(true);
            } else {
                bus_.send(presenceReply(message, true));
            }
            return true;
        }
        // Calls on any other interface are declined.
        if (message.interface() != kGlobalShortcutsPortalInterface) return false;
        if (member == QStringLiteral("CreateSession")) {
            const auto options = qdbus_cast<QVariantMap>(message.arguments().value(0));
            // Mirrors the request path under "/session/" with session_handle_token. The first test
            // sends activations on this path with an "x" appended and expects them to be ignored.
            session_ = kPortalPath + QStringLiteral("/session/") + sender + QLatin1Char('/') +
                       options.value(QStringLiteral("session_handle_token")).toString();
            answer(message, requestPath(options), {{QStringLiteral("session_handle"), session_}});
            return true;
        }
        if (member == QStringLiteral("BindShortcuts")) {
            // BindShortcuts arguments are session handle, shortcuts array, parent window and
            // options. Index 1 is walked entry by entry, and index 3 holds the handle_token for
            // the request path.
            const auto shortcuts = message.arguments().value(1).value<QDBusArgument>();
            shortcuts.beginArray();
            while (!shortcuts.atEnd()) {
                QString id;
                QVariantMap properties;
                shortcuts.beginStructure();
                shortcuts >> id >> properties;
                shortcuts.endStructure();
                // Each id's preferred trigger is stored, overwriting any earlier binding of the
                // same id. That overwrite is what StayBound waits for after a change.
                preferredTriggers_[id] =
                    properties.value(QStringLiteral("preferred_trigger")).toString();
            }
            shortcuts.endArray();
            const auto options = qdbus_cast<QVariantMap>(message.arguments().value(3));
            QVariantMap results;
            // With bindListsNone the results carry an empty "shortcuts" list; otherwise they carry
            // no "shortcuts" key at all. The "declined" case pairs this empty list with response
            // 0.
            if (bindListsNone) {
                results.insert(QStringLiteral("shortcuts"),
                               QVariant::fromValue(QList<BoundShortcut>()));
            }
            // bindResponse is read here, per call, so a later change only affects later
            // BindShortcuts calls.
            answer(message, requestPath(options), results, bindResponse);
            return true;
        }
        return false;
    }

    // A portal still starting: the question whether it is there stays unanswered until
    // answerPresence().
    std::atomic<bool> holdPresence{false};
    // Whether the question came and is held unanswered.
    bool presenceHeld() const {
        std::lock_guard lock(mutex_);
        // A held question shows as a method call still stored in heldPresence_. answerPresence
        // replaces it with a default message whose type is not a method call, so this turns false
        // once answered.
        return presenceQuestions_ > 0 && heldPresence_.type() == QDBusMessage::MethodCallMessage;
    }
    int presenceQuestions() const {
        // Counts every Get, so the late-answer test can check the application asked exactly once.
        std::lock_guard lock(mutex_);
        return presenceQuestions_;
    }
    // The late answer: the interface's version, or the error of a desktop without it.
    void answerPresence(bool offered) {
        // Meant for after presenceHeld() returned true. Clearing the stored message afterwards
        // makes presenceHeld() false again.
        std::lock_guard lock(mutex_);
        bus_.send(presenceReply(heldPresence_, offered));
        heldPresence_ = QDBusMessage();
    }

    // What the desktop sends when the user presses a bound shortcut.
    void activate(const QString& sessionPath, const QString& id) {
        // A broadcast signal from the portal path carrying the session handle, the shortcut id, a
        // timestamp of 1 and empty options. The tests expect the application to act only when both
        // session and id match its own.
        QDBusMessage signal = QDBusMessage::createSignal(
            kPortalPath, kGlobalShortcutsPortalInterface, QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << id << qulonglong(1)
               << QVariantMap();
        bus_.send(signal);
    }

  private:
    // An offered interface answers Get with its version, 1, wrapped in a variant. A desktop
    // without it answers InvalidArgs, which the "absent" case relies on.
    static QDBusMessage presenceReply(const QDBusMessage& question, bool offered) {
        if (offered) return question.createReply(QVariant::fromValue(QDBusVariant(uint(1))));
        return question.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                         QStringLiteral("No such interface"));
    }

    // The handle first, the answer on the request object later, as the real portal does.
    void answer(const QDBusMessage& call, const QString& request, const QVariantMap& results,
                uint code = 0) {
        // The reply with the request path goes out before the Response signal on that path. The
        // signal carries the code, 0 done, 1 cancelled or 2 failed, followed by the results.
        bus_.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(request, kPortalRequestInterface,
                                                           QStringLiteral("Response"));
        response << code << results;
        bus_.send(response);
    }

    QDBusConnection bus_;
    // Mutable so the const readers can lock it. It guards the four fields below, which the portal
    // thread writes and the test thread reads.
    mutable std::mutex mutex_;
    QString session_;
    std::map<QString, QString> preferredTriggers_;
    int presenceQuestions_ = 0;
    QDBusMessage heldPresence_;
};

// Keeps only what the tests check: error texts in arrival order and the number of screenshot
// starts. Non-error statuses are dropped.
struct CountingHost : ShortcutsHost {
    void setStatus(const QString& text, bool error) override {
        if (error) errors << text;
    }
    QStringList errors;
    void shortcutsDidChange() override {}
    void beginScreenshotTranslation() override { ++screenshots; }
    int screenshots = 0;
};

class PortalShortcuts : public ::testing::Test {
  protected:
    // The private bus address goes into DBUS_SESSION_BUS_ADDRESS before QApplication exists, so
    // session-bus connections in this process reach it. The offscreen platform lets QApplication
    // start without a display.
    static void SetUpTestSuite() {
        bus = new test::PrivateSessionBus;
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because QApplication keeps references to argc and argv for its whole lifetime.
        static int argc = 1;
        static char name[] = "portal_shortcuts_dbus_tests";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        // The application is deleted before the bus process it talks to.
        delete application;
        delete bus;
    }
    void SetUp() override {
        ASSERT_FALSE(bus->address().isEmpty());
        // The portal's connection is named per test, so it never reuses a connection from an
        // earlier test that may still be closing.
        portalBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus->address(), connectionName));
        ASSERT_TRUE(portalBus->isConnected());
        portal = std::make_unique<FakeGlobalShortcutsPortal>(*portalBus);
        // Moving the object to portalThread lets it answer while the application's thread waits on
        // a blocking call.
        portal->moveToThread(&portalThread);
        portalThread.start();
    }
    void TearDown() override {
        // The object and name are withdrawn before the thread stops, and the object is destroyed
        // before its connection. Both per-test connections are then dropped by name.
        portalBus->unregisterObject(kPortalPath);
        portalBus->unregisterService(kPortalService);
        portalThread.quit();
        portalThread.wait();
        portal.reset();
        portalBus.reset();
        QDBusConnection::disconnectFromBus(connectionName);
        QDBusConnection::disconnectFromBus(connectionName + QStringLiteral("app"));
    }
    void publishPortal() {
        // The object is registered before the name, so once the name appears the object already
        // answers. The test without a portal skips this call.
        ASSERT_TRUE(portalBus->registerVirtualObject(kPortalPath, portal.get()));
        ASSERT_TRUE(portalBus->registerService(kPortalService));
    }

    // The application's side of the bus, also one per test.
    QDBusConnection applicationBus() const {
        // Named after connectionName with "app" appended, e.g. "portal3app" for the third fixture,
        // and dropped in TearDown.
        return QDBusConnection::connectToBus(bus->address(),
                                             connectionName + QStringLiteral("app"));
    }
    // A connection of its own per test: the last one's may still be going away.
    static inline int tests = 0;
    // Incremented by each fixture construction across all suites deriving from this one:
    // "portal1", "portal2" and so on.
    const QString connectionName = QStringLiteral("portal%1").arg(++tests);
    static inline test::PrivateSessionBus* bus = nullptr;
    static inline QApplication* application = nullptr;
    QTemporaryDir temp;
    // Stored in a per-test temporary folder, so a shortcut recorded by one test does not carry
    // over to the next.
    UserDefaults defaults{temp.path() + QStringLiteral("/defaults.ini")};
    CountingHost host;
    QThread portalThread;
    std::unique_ptr<QDBusConnection> portalBus;
    std::unique_ptr<FakeGlobalShortcutsPortal> portal;
};

TEST_F(PortalShortcuts, TheStoredShortcutIsPreferredAndItsActivationStartsAScreenshot) {
    publishPortal();
    PortalHotKeyService service;
    ShortcutsController shortcuts(defaults, service, host);
    ASSERT_TRUE(shortcuts.registerScreenshotHotKey());
    // Registering returns before the portal has seen BindShortcuts, so the test waits for the
    // stored trigger.
    ASSERT_TRUE(test::waitUntil([&] { return !portal->preferredTriggers().empty(); }));
    ASSERT_EQ(portal->preferredTriggers().size(), 1u);
    // Exactly one shortcut was sent; its id is taken from what the portal stored.
    const auto [id, trigger] = *portal->preferredTriggers().begin();
    EXPECT_EQ(trigger, QStringLiteral("LOGO+t")) << "the default Super+T";
    EXPECT_TRUE(service.hasSession());

    // Another session's activation and an unknown shortcut do not count; one sender's signals
    // arrive in order.
    const QString session = portal->session();
    portal->activate(session + QStringLiteral("x"), id);
    portal->activate(session, QStringLiteral("unknown"));
    portal->activate(session, id);
    ASSERT_TRUE(test::waitUntil([&] { return host.screenshots == 1; }));
    // One sender's signals arrive in order, so the two ignored activations were handled before the
    // counted one. The spin catches any extra screenshot started late.
    test::spinFor(50);
    EXPECT_EQ(host.screenshots, 1);
}

// A case's name, the change applied to the running controller, and the trigger the portal must
// hold afterwards.
struct ChangeCase {
    const char* name;
    std::function<void(ShortcutsController&)> change;
    QString trigger;
};

// gtest prints parameters through this, showing the case's name instead of its raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class PortalShortcutChanges : public PortalShortcuts,
                              public ::testing::WithParamInterface<ChangeCase> {};

// The shortcut moves while the application runs: the desktop binds the new combination, and its
// activations still start a screenshot.
TEST_P(PortalShortcutChanges, StayBound) {
    const ChangeCase& c = GetParam();
    publishPortal();
    PortalHotKeyService service(applicationBus());
    ShortcutsController shortcuts(defaults, service, host);
    ASSERT_TRUE(shortcuts.registerScreenshotHotKey());
    ASSERT_TRUE(test::waitUntil([&] { return !portal->preferredTriggers().empty(); }));
    const QString id = portal->preferredTriggers().begin()->first;

    c.change(shortcuts);
    // The id is already stored, so at() finds it. The wait ends once a rebind has overwritten its
    // trigger with the expected one.
    ASSERT_TRUE(test::waitUntil([&] { return portal->preferredTriggers().at(id) == c.trigger; }));

    portal->activate(portal->session(), id);
    EXPECT_TRUE(test::waitUntil([&] { return host.screenshots == 1; }));
    EXPECT_FALSE(shortcuts.screenshotHotKeyUnavailable());
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join(QLatin1Char('\n')).toStdString();
}

// Ctrl+Shift+1, which the portal should receive as "CTRL+SHIFT+1".
void recordControlShiftOne(ShortcutsController& shortcuts) {
    shortcuts.recordScreenshotShortcut(
        {virtualKeyCode(Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier),
         modifierFlags(Qt::ControlModifier | Qt::ShiftModifier)});
}

// The second case records a new shortcut and then restores defaults, so the portal must see
// "LOGO+t" again. The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Changes, PortalShortcutChanges,
                         ::testing::Values(ChangeCase{"new_shortcut", recordControlShiftOne,
                                                      QStringLiteral("CTRL+SHIFT+1")},
                                           ChangeCase{"defaults_restored",
                                                      [](ShortcutsController& shortcuts) {
                                                          recordControlShiftOne(shortcuts);
                                                          shortcuts.restoreDefaultShortcuts();
                                                      },
                                                      QStringLiteral("LOGO+t")}),
                         [](const auto& info) { return std::string(info.param.name); });

// response and listsNone shape the fake's answer; bound says whether the shortcut must end up
// working.
struct BindAnswerCase {
    const char* name;
    uint response;
    bool listsNone;
    bool bound;
};

void PrintTo(const BindAnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class PortalBindAnswers : public PortalShortcuts,
                          public ::testing::WithParamInterface<BindAnswerCase> {};

// What the desktop answers counts: a shortcut it did not bind is unavailable, and the user is
// told so.
TEST_P(PortalBindAnswers, DecideWhetherTheHotKeyIsAvailable) {
    const BindAnswerCase& c = GetParam();
    // Set before publishPortal, so the first BindShortcuts already answers with them.
    portal->bindResponse = c.response;
    portal->bindListsNone = c.listsNone;
    publishPortal();
    PortalHotKeyService service(applicationBus());
    ShortcutsController shortcuts(defaults, service, host);
    ASSERT_TRUE(shortcuts.registerScreenshotHotKey());
    ASSERT_TRUE(test::waitUntil([&] { return !portal->preferredTriggers().empty(); }));
    const QString id = portal->preferredTriggers().begin()->first;

    if (c.bound) {
        portal->activate(portal->session(), id);
        ASSERT_TRUE(test::waitUntil([&] { return host.screenshots == 1; }));
        EXPECT_FALSE(shortcuts.screenshotHotKeyUnavailable());
        EXPECT_TRUE(host.errors.isEmpty());
    } else {
        // Unbound cases must report the unavailable text, and an activation with the right session
        // and id must still start nothing within 100 ms.
        ASSERT_TRUE(test::waitUntil([&] { return !host.errors.isEmpty(); }));
        EXPECT_EQ(host.errors.last(), preferences_texts::hotKeyUnavailable());
        EXPECT_TRUE(shortcuts.screenshotHotKeyUnavailable());
        portal->activate(portal->session(), id);
        test::spinFor(100);
        EXPECT_EQ(host.screenshots, 0);
    }
}

// Only response 0 without an empty list counts as bound: "cancelled" answers 1, "failed" 2,
// "declined" 0 with an empty list.
INSTANTIATE_TEST_SUITE_P(Answers, PortalBindAnswers,
                         ::testing::Values(BindAnswerCase{"bound", 0, false, true},
                                           BindAnswerCase{"cancelled", 1, false, false},
                                           BindAnswerCase{"failed", 2, false, false},
                                           BindAnswerCase{"declined", 0, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// No portal is published, so its name is absent from the bus. The test waits for unavailability
// and exactly one error.
TEST_F(PortalShortcuts, WithoutThePortalThereIsNoHotKey) {
    PortalHotKeyService service;
    ShortcutsController shortcuts(defaults, service, host);
    shortcuts.registerScreenshotHotKey();
    ASSERT_TRUE(test::waitUntil([&] { return shortcuts.screenshotHotKeyUnavailable(); }));
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_EQ(host.errors.last(), preferences_texts::hotKeyUnavailable());
    // Known now: the next registration is refused at once, without asking again.
    EXPECT_FALSE(service.registerHotKey(17, HotKeyService::kControlKey, {1, 2}));
}

struct LateAnswerCase {
    const char* name;
    bool offered;
};

void PrintTo(const LateAnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class PortalLateAnswers : public PortalShortcuts,
                          public ::testing::WithParamInterface<LateAnswerCase> {};

// A portal still starting answers whether it is there only later: registering does not wait for
// it, and its answer, when it comes, binds the shortcut or reports it unavailable.
TEST_P(PortalLateAnswers, DecideTheHotKeyWithoutHoldingUpTheCaller) {
    const LateAnswerCase& c = GetParam();
    // Set before publishing, so the very first Get is held.
    portal->holdPresence = true;
    publishPortal();
    PortalHotKeyService service(applicationBus());
    ShortcutsController shortcuts(defaults, service, host);
    // Returns at once: the portal cannot have answered yet, it holds the question.
    EXPECT_TRUE(shortcuts.registerScreenshotHotKey());
    // Once the question is held, the controller must neither report an error nor mark the hot key
    // unavailable.
    ASSERT_TRUE(test::waitUntil([&] { return portal->presenceHeld(); }))
        << "the portal was not asked";
    EXPECT_FALSE(shortcuts.screenshotHotKeyUnavailable());
    EXPECT_TRUE(host.errors.isEmpty());

    // The reply is sent from the test's thread to the question stored on the portal's.
    portal->answerPresence(c.offered);
    if (c.offered) {
        ASSERT_TRUE(test::waitUntil([&] { return !portal->preferredTriggers().empty(); }));
        const QString id = portal->preferredTriggers().begin()->first;
        EXPECT_EQ(portal->preferredTriggers().at(id), QStringLiteral("LOGO+t"));
        portal->activate(portal->session(), id);
        ASSERT_TRUE(test::waitUntil([&] { return host.screenshots == 1; }));
        EXPECT_FALSE(shortcuts.screenshotHotKeyUnavailable());
        EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join(QLatin1Char('\n')).toStdString();
    } else {
        ASSERT_TRUE(test::waitUntil([&] { return shortcuts.screenshotHotKeyUnavailable(); }));
        ASSERT_EQ(host.errors.size(), 1);
        EXPECT_EQ(host.errors.last(), preferences_texts::hotKeyUnavailable());
        // For an absent portal no BindShortcuts arrives, so no trigger is stored.
        EXPECT_TRUE(portal->preferredTriggers().empty()) << "nothing bound";
    }
    // Both cases hold to one presence question, with no retry after the late answer.
    EXPECT_EQ(portal->presenceQuestions(), 1) << "asked once";
}

INSTANTIATE_TEST_SUITE_P(Answers, PortalLateAnswers,
                         ::testing::Values(LateAnswerCase{"offered", true},
                                           LateAnswerCase{"absent", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each row maps a key code and modifiers to the expected trigger: kControlKey gives LOGO,
// kCommandKey CTRL and kOptionKey ALT. A key with no name gives an empty string.
TEST(PortalTrigger, NamesTheCombinationAsTheDesktopDoes) {
    // Virtual key codes: 17 T, 18 1, 96 F5, 49 space; 0xFFFF has no key.
    const std::vector<std::tuple<std::uint16_t, std::uint32_t, QString>> cases = {
        {17, HotKeyService::kControlKey, QStringLiteral("LOGO+t")},
        {18, HotKeyService::kCommandKey | HotKeyService::kShiftKey, QStringLiteral("CTRL+SHIFT+1")},
        {96, HotKeyService::kOptionKey, QStringLiteral("ALT+F5")},
        {49, HotKeyService::kCommandKey, QStringLiteral("CTRL+space")},
        {0xFFFF, HotKeyService::kCommandKey, QString()},
    };
    for (const auto& [key, modifiers, expected] : cases) {
        // Streaming the key code names the failing row.
        EXPECT_EQ(portalTrigger(key, modifiers), expected) << key;
    }
}

}  // namespace
}  // namespace pilo
