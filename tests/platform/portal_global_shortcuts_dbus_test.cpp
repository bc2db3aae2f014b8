// The screenshot shortcut through a GlobalShortcuts portal of the test's own, on a private session
// bus, up to the point where the application starts a screenshot translation.
#include "../install/private_session_bus.h"
#include "common/event_loop.h"
#include "platform/linux/portal_global_shortcuts.h"
#include "platform/linux/portal_screenshot.h"
#include "preferences/shortcuts_controller.h"
#include "preferences/user_defaults.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace pilo {
namespace {

// The published interface of the GlobalShortcuts portal. It answers on a thread of its own, as a
// portal in its own process would, while the application blocks in its first question.
class FakeGlobalShortcutsPortal final : public QDBusVirtualObject {
  public:
    explicit FakeGlobalShortcutsPortal(QDBusConnection bus) : bus_(std::move(bus)) {}

    QString session() const {
        std::lock_guard lock(mutex_);
        return session_;
    }
    // By shortcut identifier.
    std::map<QString, QString> preferredTriggers() const {
        std::lock_guard lock(mutex_);
        return preferredTriggers_;
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        std::lock_guard lock(mutex_);
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const auto requestPath = [&](const QVariantMap& options) {
            return kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                   options.value(QStringLiteral("handle_token")).toString();
        };
        const QString member = message.member();
        if (message.interface() == QStringLiteral("org.freedesktop.DBus.Properties") &&
            member == QStringLiteral("Get")) {
            bus_.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (message.interface() != kGlobalShortcutsPortalInterface) return false;
        if (member == QStringLiteral("CreateSession")) {
            const auto options = qdbus_cast<QVariantMap>(message.arguments().value(0));
            session_ = kPortalPath + QStringLiteral("/session/") + sender + QLatin1Char('/') +
                       options.value(QStringLiteral("session_handle_token")).toString();
            answer(message, requestPath(options), {{QStringLiteral("session_handle"), session_}});
            return true;
        }
        if (member == QStringLiteral("BindShortcuts")) {
            const auto shortcuts = message.arguments().value(1).value<QDBusArgument>();
            shortcuts.beginArray();
            while (!shortcuts.atEnd()) {
                QString id;
                QVariantMap properties;
                shortcuts.beginStructure();
                shortcuts >> id >> properties;
                shortcuts.endStructure();
                preferredTriggers_[id] =
                    properties.value(QStringLiteral("preferred_trigger")).toString();
            }
            shortcuts.endArray();
            const auto options = qdbus_cast<QVariantMap>(message.arguments().value(3));
            answer(message, requestPath(options), {});
            return true;
        }
        return false;
    }

    // What the desktop sends when the user presses a bound shortcut.
    void activate(const QString& sessionPath, const QString& id) {
        QDBusMessage signal = QDBusMessage::createSignal(
            kPortalPath, kGlobalShortcutsPortalInterface, QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << id << qulonglong(1)
               << QVariantMap();
        bus_.send(signal);
    }

  private:
    // The handle first, the answer on the request object later, as the real portal does.
    void answer(const QDBusMessage& call, const QString& request, const QVariantMap& results) {
        bus_.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(request, kPortalRequestInterface,
                                                           QStringLiteral("Response"));
        response << uint(0) << results;
        bus_.send(response);
    }

    QDBusConnection bus_;
    mutable std::mutex mutex_;
    QString session_;
    std::map<QString, QString> preferredTriggers_;
};

struct CountingHost : ShortcutsHost {
    void setStatus(const QString&, bool) override {}
    void shortcutsDidChange() override {}
    void beginScreenshotTranslation() override { ++screenshots; }
    int screenshots = 0;
};

class PortalShortcuts : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        bus = new test::PrivateSessionBus;
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "portal_shortcuts_dbus_tests";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete application;
        delete bus;
    }
    void SetUp() override {
        ASSERT_FALSE(bus->address().isEmpty());
        portalBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus->address(), QStringLiteral("portal")));
        ASSERT_TRUE(portalBus->isConnected());
        portal = std::make_unique<FakeGlobalShortcutsPortal>(*portalBus);
        portal->moveToThread(&portalThread);
        portalThread.start();
    }
    void TearDown() override {
        portalBus->unregisterObject(kPortalPath);
        portalBus->unregisterService(kPortalService);
        portalThread.quit();
        portalThread.wait();
        portal.reset();
        portalBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }
    void publishPortal() {
        ASSERT_TRUE(portalBus->registerVirtualObject(kPortalPath, portal.get()));
        ASSERT_TRUE(portalBus->registerService(kPortalService));
    }

    static inline test::PrivateSessionBus* bus = nullptr;
    static inline QApplication* application = nullptr;
    QTemporaryDir temp;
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
    ASSERT_TRUE(test::waitUntil([&] { return !portal->preferredTriggers().empty(); }));
    ASSERT_EQ(portal->preferredTriggers().size(), 1u);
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
    test::spinFor(50);
    EXPECT_EQ(host.screenshots, 1);
}

TEST_F(PortalShortcuts, WithoutThePortalThereIsNoHotKey) {
    PortalHotKeyService service;
    ShortcutsController shortcuts(defaults, service, host);
    EXPECT_FALSE(shortcuts.registerScreenshotHotKey());
}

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
        EXPECT_EQ(portalTrigger(key, modifiers), expected) << key;
    }
}

}  // namespace
}  // namespace pilo
