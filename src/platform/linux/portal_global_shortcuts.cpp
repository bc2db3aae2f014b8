/*
 * Binds the app's hot keys as desktop shortcuts through the GlobalShortcuts portal and hands their
 * activations to installed handlers. The first registration asks the portal for its version
 * property. Once the portal answers, one session is created, and when that session's handle
 * arrives, every pending binding is sent in a single BindShortcuts call; a registration made after
 * that sends them all again. Bindings and handlers take serials from one counter, so a stale
 * registration object or a late bind answer never touches a newer entry with the same name.
 * Registration objects reach the service through a weak pointer to the shared self_ holding this,
 * so they do nothing once the service is destroyed.
 */
#include "platform/linux/portal_global_shortcuts.h"

#include "platform/linux/portal_answers.h"
#include "platform/linux/portal_screenshot.h"
#include "platform/linux/x11_key_symbols.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace pilo {

namespace {

const QString kDescription = QStringLiteral("墨舟截图翻译");

// Maps an X11 key symbol to the portal's key name: digits and lowercase letters stand as
// themselves, and 0xffbe to 0xffd5 become F1 to F24 (for example 0xffc1 - 0xffbe + 1 gives "F4").
// Other keys come from the table, and a symbol not in it gives an empty name.
QString keySymbolName(std::uint32_t symbol) {
    if ((symbol >= '0' && symbol <= '9') || (symbol >= 'a' && symbol <= 'z')) {
        return QString(QChar(static_cast<char16_t>(symbol)));
    }
    if (symbol >= 0xffbe && symbol <= 0xffd5) return QStringLiteral("F%1").arg(symbol - 0xffbe + 1);
    static const std::map<std::uint32_t, QString> names = {
        {' ', QStringLiteral("space")},        {'-', QStringLiteral("minus")},
        {'=', QStringLiteral("equal")},        {',', QStringLiteral("comma")},
        {'.', QStringLiteral("period")},       {'/', QStringLiteral("slash")},
        {';', QStringLiteral("semicolon")},    {'\'', QStringLiteral("apostrophe")},
        {'[', QStringLiteral("bracketleft")},  {']', QStringLiteral("bracketright")},
        {'\\', QStringLiteral("backslash")},   {'`', QStringLiteral("grave")},
        {0xff0d, QStringLiteral("Return")},    {0xff09, QStringLiteral("Tab")},
        {0xff08, QStringLiteral("BackSpace")}, {0xffff, QStringLiteral("Delete")},
        {0xff50, QStringLiteral("Home")},      {0xff57, QStringLiteral("End")},
        {0xff55, QStringLiteral("Page_Up")},   {0xff56, QStringLiteral("Page_Down")},
        {0xff51, QStringLiteral("Left")},      {0xff52, QStringLiteral("Up")},
        {0xff53, QStringLiteral("Right")},     {0xff54, QStringLiteral("Down")},
        {0xff1b, QStringLiteral("Escape")},
    };
    const auto found = names.find(symbol);
    return found == names.end() ? QString() : found->second;
}

QString handleToken() {
    // Id128 gives 32 hex digits without braces or dashes; the first 16 follow "pilo", so each call
    // yields a fresh token and each request gets its own object path.
    return QStringLiteral("pilo") + QUuid::createUuid().toString(QUuid::Id128).left(16);
}

QString shortcutName(HotKeyService::HotKeyId id) {
    // Equal ids give equal names, so registering the same id again replaces its entry in
    // bindings_.
    return QStringLiteral("pilo-%1-%2").arg(id.signature).arg(id.number);
}

}  // namespace

// For example, kCommandKey | kShiftKey with a key code whose symbol is 'a' gives "CTRL+SHIFT+a",
// with the modifiers always in the order CTRL, ALT, SHIFT, LOGO. An unnamed key gives an empty
// trigger, and bindShortcuts then sends no preferred_trigger.
QString portalTrigger(std::uint16_t keyCode, std::uint32_t modifiers) {
    const QString key = keySymbolName(x11KeySymbol(keyCode));
    if (key.isEmpty()) return {};
    QStringList parts;
    // The stored names are the other platform's: "command" is Ctrl here, "control" the logo key.
    if (modifiers & HotKeyService::kCommandKey) parts << QStringLiteral("CTRL");
    if (modifiers & HotKeyService::kOptionKey) parts << QStringLiteral("ALT");
    if (modifiers & HotKeyService::kShiftKey) parts << QStringLiteral("SHIFT");
    if (modifiers & HotKeyService::kControlKey) parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(QLatin1Char('+'));
}

void PortalBindRequest::response(uint response, const QVariantMap& results) {
    // The answer runs at most once: answer_ is cleared before the deferred delete, so a second
    // Response signal does nothing.
    if (answer_) answer_(response, results);
    answer_ = nullptr;
    deleteLater();
}

class PortalHotKeyService::PortalRegistration final : public Registration {
  public:
    PortalRegistration(std::weak_ptr<PortalHotKeyService*> service, QString shortcut,
                       std::uint64_t serial)
        : service_(std::move(service)), shortcut_(std::move(shortcut)), serial_(serial) {}
    ~PortalRegistration() override {
        if (const auto service = service_.lock()) (*service)->unregister(shortcut_, serial_);
    }
    void setRefusalHandler(std::function<void()> handler) override {
        if (const auto service = service_.lock()) {
            (*service)->setRefusalHandler(shortcut_, serial_, std::move(handler));
        }
    }

  private:
    std::weak_ptr<PortalHotKeyService*> service_;
    QString shortcut_;
    std::uint64_t serial_;
};

class PortalHotKeyService::PortalHandlerInstallation final : public HandlerInstallation {
  public:
    PortalHandlerInstallation(std::weak_ptr<PortalHotKeyService*> service, std::uint64_t serial)
        : service_(std::move(service)), serial_(serial) {}
    ~PortalHandlerInstallation() override {
        if (const auto service = service_.lock()) (*service)->removeHandler(serial_);
    }

  private:
    std::weak_ptr<PortalHotKeyService*> service_;
    std::uint64_t serial_;
};

PortalHotKeyService::PortalHotKeyService(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), self_(std::make_shared<PortalHotKeyService*>(this)) {
    // Both shortcut types are registered with QtDBus so that BindShortcuts can marshal the list
    // and portalBoundShortcuts can read it back.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalHotKeyService::~PortalHotKeyService() = default;

void PortalHotKeyService::askWhetherOffered() {
    // While the state is asking, new registrations wait in bindings_ instead of asking again.
    // Without a bus connection the state is absent at once, and registerHotKey then returns
    // nullptr.
    presence_ = Presence::asking;
    if (!bus_.isConnected()) {
        presence_ = Presence::absent;
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kGlobalShortcutsPortalInterface << QStringLiteral("version");
    // A portal that is still starting may take seconds to answer: nothing waits for it, and the
    // registrations made meanwhile are bound or refused once it has.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                // Any error answer, such as an unknown interface, counts as the portal being
                // absent.
                presenceKnown(!answered->isError());
            });
}

void PortalHotKeyService::presenceKnown(bool offered) {
    presence_ = offered ? Presence::offered : Presence::absent;
    if (offered) {
        // A session is created only when some registration is already waiting; otherwise the next
        // registerHotKey creates it.
        if (!bindings_.empty()) createSession();
        return;
    }
    // Each refusal handler may register again, which is now refused at once.
    const std::map<QString, Binding> refused = std::exchange(bindings_, {});
    for (const auto& [name, binding] : refused) {
        if (binding.refused) binding.refused();
    }
}

std::unique_ptr<HotKeyService::Registration> PortalHotKeyService::registerHotKey(
    std::uint16_t keyCode, std::uint32_t modifiers, HotKeyId id) {
    constexpr std::uint32_t anyModifier = kCommandKey | kShiftKey | kOptionKey | kControlKey;
    // A key without any modifier is refused with nullptr, and no binding is recorded.
    if ((modifiers & anyModifier) == 0) return nullptr;
    if (presence_ == Presence::unknown) askWhetherOffered();
    if (presence_ == Presence::absent) return nullptr;
    const QString name = shortcutName(id);
    const std::uint64_t serial = nextSerial_++;
    // Any earlier binding of this name is replaced under a new serial, so older registration
    // objects no longer match it. The refusal handler stays empty until setRefusalHandler.
    bindings_[name] = {id, portalTrigger(keyCode, modifiers), serial, nullptr};
    // If no session has been requested, one is created and binding follows in sessionCreated. If
    // the session is known, every binding is sent again. If the session was requested but has not
    // answered, sessionCreated will send this binding with the rest.
    if (presence_ == Presence::offered) {
        if (!sessionRequested_) {
            createSession();
        } else if (!session_.isEmpty()) {
            bindShortcuts();
        }
    }
    return std::make_unique<PortalRegistration>(self_, name, serial);
}

std::unique_ptr<HotKeyService::HandlerInstallation> PortalHotKeyService::installHandler(
    Handler handler) {
    const std::uint64_t serial = nextSerial_++;
    handlers_.emplace_back(serial, std::move(handler));
    return std::make_unique<PortalHandlerInstallation>(self_, serial);
}

void PortalHotKeyService::createSession() {
    sessionRequested_ = true;
    const QString token = handleToken();
    // The Response subscription goes on the request path derived from the token before the call is
    // sent, so an early answer is still caught.
    bus_.connect(kPortalService, portalRequestPath(bus_, token), kPortalRequestInterface,
                 QStringLiteral("Response"), this, SLOT(sessionCreated(uint, QVariantMap)));
    // activated() drops any Activated signal whose session is not session_.
    bus_.connect(kPortalService, kPortalPath, kGlobalShortcutsPortalInterface,
                 QStringLiteral("Activated"), this,
                 SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kGlobalShortcutsPortalInterface,
                                       QStringLiteral("CreateSession"));
    call << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), handleToken()}};
    bus_.asyncCall(call);
}

void PortalHotKeyService::sessionCreated(uint response, const QVariantMap& results) {
    // Only the first handle is kept. With an empty handle nothing is bound, and sessionRequested_
    // stays set, so registerHotKey creates no new session.
    if (!session_.isEmpty()) return;
    session_ = portalSessionHandle(response, results);
    if (!session_.isEmpty()) bindShortcuts();
}

void PortalHotKeyService::bindShortcuts() {
    QList<PortalShortcut> shortcuts;
    // The names and serials sent are recorded now, so the answer is matched to exactly these
    // entries even if bindings_ changes before it arrives.
    std::vector<std::pair<QString, std::uint64_t>> sent;
    for (const auto& [name, binding] : bindings_) {
        sent.emplace_back(name, binding.serial);
        QVariantMap properties{{QStringLiteral("description"), kDescription}};
        if (!binding.trigger.isEmpty()) {
            properties.insert(QStringLiteral("preferred_trigger"), binding.trigger);
        }
        shortcuts.append({name, properties});
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kGlobalShortcutsPortalInterface,
                                       QStringLiteral("BindShortcuts"));
    const QString token = handleToken();
    // The desktop may refuse some or all of them; its answer comes on the request object.
    auto* request = new PortalBindRequest(
        [this, sent](uint response, const QVariantMap& results) {
            shortcutsBound(sent, response, results);
        },
        this);
    bus_.connect(kPortalService, portalRequestPath(bus_, token), kPortalRequestInterface,
                 QStringLiteral("Response"), request, SLOT(response(uint, QVariantMap)));
    // The arguments are the session path, the shortcut list, an empty parent window string and the
    // options carrying the request's handle_token.
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(shortcuts)
         << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
    bus_.asyncCall(call);
}

void PortalHotKeyService::shortcutsBound(const std::vector<std::pair<QString, std::uint64_t>>& sent,
                                         uint response, const QVariantMap& results) {
    // Without a list every shortcut sent was bound; with one, those missing from it were not.
    const std::optional<QStringList> bound = portalBoundShortcuts(response, results);
    for (const auto& [name, serial] : sent) {
        // For example, if a and b are sent and the answer lists only a, then a is kept and b is
        // refused. With a non-zero response, every name sent is refused.
        if (response == 0 && (!bound || bound->contains(name))) continue;
        const auto found = bindings_.find(name);
        // A binding that was unregistered or replaced since the call no longer matches the serial
        // and is left alone.
        if (found == bindings_.end() || found->second.serial != serial) continue;
        // The handler is moved out and the entry erased before the call, so the handler can
        // register the same id again without losing that new binding.
        const std::function<void()> refused = std::move(found->second.refused);
        bindings_.erase(found);
        if (refused) refused();
    }
}

void PortalHotKeyService::setRefusalHandler(const QString& shortcut, std::uint64_t serial,
                                            std::function<void()> handler) {
    const auto found = bindings_.find(shortcut);
    // Only the binding this registration created takes the handler; one that was replaced keeps
    // its own.
    if (found != bindings_.end() && found->second.serial == serial) {
        found->second.refused = std::move(handler);
    }
}

void PortalHotKeyService::activated(const QDBusObjectPath& session, const QString& shortcut,
                                    qulonglong, const QVariantMap&) {
    // Before any session exists, session_ is empty and real session paths do not match it.
    if (session.path() != session_) return;
    const auto found = bindings_.find(shortcut);
    if (found == bindings_.end()) return;
    const HotKeyId id = found->second.id;
    // Newest first; a handler may remove handlers, so walk a copy.
    const auto handlers = handlers_;
    // Handlers removed during the walk are skipped by checking the live list, and handlers added
    // during it are not called this time. The first handler that returns handled stops the walk.
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        const bool installed =
            std::any_of(handlers_.begin(), handlers_.end(),
                        [&](const auto& entry) { return entry.first == it->first; });
        if (installed && it->second(id) == EventStatus::handled) return;
    }
}

void PortalHotKeyService::unregister(const QString& shortcut, std::uint64_t serial) {
    const auto found = bindings_.find(shortcut);
    // The serial check keeps a stale registration's destruction from erasing the binding that
    // replaced it.
    if (found != bindings_.end() && found->second.serial == serial) bindings_.erase(found);
}

void PortalHotKeyService::removeHandler(std::uint64_t serial) {
    std::erase_if(handlers_, [serial](const auto& entry) { return entry.first == serial; });
}

}  // namespace pilo
