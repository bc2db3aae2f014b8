#pragma once

#include "platform/hot_key_service.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <vector>

namespace pilo {

inline const QString kGlobalShortcutsPortalInterface =
    QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The desktop's name of a combination for the portal's preferred trigger ("LOGO+t",
// "CTRL+SHIFT+F5"); empty when the key has no name there.
QString portalTrigger(std::uint16_t keyCode, std::uint32_t modifiers);

// One BindShortcuts request waiting for the desktop's answer: which registrations it carried.
class PortalBindRequest final : public QObject {
    Q_OBJECT
  public:
    using Answer = std::function<void(uint response, const QVariantMap& results)>;
    explicit PortalBindRequest(Answer answer, QObject* parent)
        : QObject(parent), answer_(std::move(answer)) {}

  public Q_SLOTS:
    void response(uint response, const QVariantMap& results);

  private:
    Answer answer_;
};

// Global hot keys on Wayland, where no client may grab keys: each combination is bound through
// the GlobalShortcuts portal with the combination as its preferred trigger; the desktop may let
// the user change it. A combination without a modifier (Escape during a selection) is never
// bound: the application's own windows have the keyboard then. Whether the desktop offers the
// portal is asked without waiting: registrations made before it answers are bound once it says
// yes and refused (their refusal handlers called) once it says no; afterwards a desktop without
// the portal refuses every registration at once.
class PortalHotKeyService final : public QObject, public HotKeyService {
    Q_OBJECT
  public:
    explicit PortalHotKeyService(QDBusConnection bus = QDBusConnection::sessionBus(),
                                 QObject* parent = nullptr);
    ~PortalHotKeyService() override;

    std::unique_ptr<Registration> registerHotKey(std::uint16_t keyCode, std::uint32_t modifiers,
                                                 HotKeyId id) override;
    std::unique_ptr<HandlerInstallation> installHandler(Handler handler) override;

    // Whether the desktop answered the session request; for tests.
    bool hasSession() const { return !session_.isEmpty(); }

  private Q_SLOTS:
    void sessionCreated(uint response, const QVariantMap& results);
    void activated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp,
                   const QVariantMap& options);

  private:
    // Each registration its own serial: a new combination for the same identifier replaces
    // the binding, and the old registration's end must not take the new one with it.
    struct Binding {
        HotKeyId id;
        QString trigger;
        std::uint64_t serial = 0;
        std::function<void()> refused;
    };
    class PortalRegistration;
    class PortalHandlerInstallation;

    enum class Presence { unknown, asking, offered, absent };

    void askWhetherOffered();
    void presenceKnown(bool offered);
    void createSession();
    void bindShortcuts();
    void unregister(const QString& shortcut, std::uint64_t serial);
    void setRefusalHandler(const QString& shortcut, std::uint64_t serial,
                           std::function<void()> handler);
    void shortcutsBound(const std::vector<std::pair<QString, std::uint64_t>>& sent, uint response,
                        const QVariantMap& results);
    void removeHandler(std::uint64_t serial);

    QDBusConnection bus_;
    Presence presence_ = Presence::unknown;
    bool sessionRequested_ = false;
    QString session_;
    std::map<QString, Binding> bindings_;
    std::vector<std::pair<std::uint64_t, Handler>> handlers_;
    std::uint64_t nextSerial_ = 1;
    std::shared_ptr<PortalHotKeyService*> self_;
};

}  // namespace pilo
