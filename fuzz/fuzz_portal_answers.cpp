// The xdg-desktop-portal answers: the result map of a Response signal, as another process sends
// it. The input is decoded into a response code and a map of D-Bus values of any shape (the keys
// mostly those the application reads), sent as a real signal over a private peer connection and
// read on arrival, where everything built of containers is a QDBusArgument, just as from the
// desktop. Every answer reads as something or as nothing.
#include "platform/linux/portal_answers.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServer>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QObject>

#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstring>
#include <optional>

namespace {

// Lists of the wrong shape where the shortcuts list belongs.
struct OneString {
    QString id;
};
struct TwoStrings {
    QString id;
    QString other;
};
// Same layout as a shortcut entry but with an integer where the id string belongs.
struct NumberAndMap {
    qint32 id = 0;
    QVariantMap properties;
};
// A shortcut entry followed by one extra string field.
struct ShortcutAndMore {
    QString id;
    QVariantMap properties;
    QString more;
};

// Each struct goes on the bus as a structure of its fields in order, giving the signatures (s),
// (ss), (ia{sv}) and (sa{sv}s); the matching >> operators are what qDBusRegisterMetaType needs
// alongside them.
QDBusArgument& operator<<(QDBusArgument& a, const OneString& v) {
    a.beginStructure();
    a << v.id;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, OneString& v) {
    a.beginStructure();
    a >> v.id;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const TwoStrings& v) {
    a.beginStructure();
    a << v.id << v.other;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, TwoStrings& v) {
    a.beginStructure();
    a >> v.id >> v.other;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const NumberAndMap& v) {
    a.beginStructure();
    a << v.id << v.properties;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, NumberAndMap& v) {
    a.beginStructure();
    a >> v.id >> v.properties;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const ShortcutAndMore& v) {
    a.beginStructure();
    a << v.id << v.properties << v.more;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, ShortcutAndMore& v) {
    a.beginStructure();
    a >> v.id >> v.properties >> v.more;
    a.endStructure();
    return a;
}

}  // namespace

// At global scope, where the macro's template specialization has to live; QVariant::fromValue and
// the registrations in PeerBus rely on it.
Q_DECLARE_METATYPE(OneString)
Q_DECLARE_METATYPE(TwoStrings)
Q_DECLARE_METATYPE(NumberAndMap)
Q_DECLARE_METATYPE(ShortcutAndMore)

namespace {

// The signal's path and the receiver's match rule must agree, or the signal is sent but never
// delivered to the slot.
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/pilo");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Request");

// Reads the input front to back; past its end everything reads as zero.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return offset_ >= size_; }
    // Past the end every read yields 0, so the generators below still finish on short inputs.
    std::uint8_t byte() { return offset_ < size_ ? data_[offset_++] : 0; }
    template <class T>
    T number() {
        T value{};
        unsigned char bytes[sizeof(T)] = {};
        for (auto& b : bytes) b = byte();
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    // Stops at the end of input, so it may return fewer than count bytes.
    QByteArray bytes(qsizetype count) {
        QByteArray out;
        while (count-- > 0 && !atEnd()) out += static_cast<char>(byte());
        return out;
    }
    // A length of 0 to 47 bytes from one byte; bytes that are not valid UTF-8 still convert, as
    // replacement characters.
    QString text() { return QString::fromUtf8(bytes(byte() % 48)); }
    // Between 0 and 4 entries for any container.
    int count() { return byte() % 5; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

// Declared ahead because value and map recurse into each other.
QVariant value(Input& in, int depth);

// Bytes below 200 (200 of 256 values) pick one of the five known keys; the rest read a free-form
// key.
QString key(Input& in) {
    static const QString known[] = {QStringLiteral("session_handle"), QStringLiteral("shortcuts"),
                                    QStringLiteral("uri"), QStringLiteral("description"),
                                    QStringLiteral("trigger_description")};
    const std::uint8_t pick = in.byte();
    if (pick < 200) return known[pick % 5];
    return in.text();
}

// A repeated key replaces the earlier entry, and the loop stops at end of input, so a map can hold
// fewer entries than its count.
QVariantMap map(Input& in, int depth) {
    QVariantMap out;
    for (int n = in.count(); n > 0 && !in.atEnd(); --n) {
        const QString name = key(in);
        out.insert(name, value(in, depth + 1));
    }
    return out;
}

// The first byte chooses between the two forms; in the first, a second byte gives the suffix 0, 1
// or 2.
QString shortcutId(Input& in) {
    // Mostly the names the application binds under, so that a match can happen.
    return in.byte() < 160 ? QStringLiteral("pilo-1886220131-%1").arg(in.byte() % 3) : in.text();
}

// Only lowercase letters and digits are kept and anything else becomes '_', so the path stays a
// valid D-Bus object path; the '/' is added only before a non-empty tail, since a path must not
// end in one.
QVariant objectPath(Input& in) {
    QString path = QStringLiteral("/org/freedesktop/portal/desktop/session/1_1");
    const QByteArray tail = in.bytes(in.byte() % 12);
    if (!tail.isEmpty()) path += QLatin1Char('/');
    for (const char c : tail) {
        path += QChar::fromLatin1((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_');
    }
    return QVariant::fromValue(QDBusObjectPath(path));
}

// A list of 0 to 4 entries, each built by fill, which may read more of the input.
template <class Entry, class Fill>
QVariant list(Input& in, Fill fill) {
    QList<Entry> entries;
    for (int n = in.count(); n > 0 && !in.atEnd(); --n) entries.append(fill());
    return QVariant::fromValue(entries);
}

// The shapes a value may take, including lists of the right shape and of wrong ones.
QVariant value(Input& in, int depth) {
    // Below depth 3 all sixteen shapes are possible; from depth 3 only tags 0–9, which leave out
    // every shape that recurses, so nesting stays bounded.
    const std::uint8_t tag = in.byte() % (depth < 3 ? 16 : 10);
    switch (tag) {
        case 0:
            return in.text();
        case 1:
            return in.number<quint32>();
        case 2:
            return in.number<qint32>();
        case 3:
            return (in.byte() & 1) != 0;
        case 4:
            return in.number<double>();
        case 5:
            return in.number<qulonglong>();
        case 6:
            return objectPath(in);
        case 7: {
            static const char* signatures[] = {"s", "a(sa{sv})", "v", "", "a{sv}", "(s)"};
            return QVariant::fromValue(
                QDBusSignature(QString::fromLatin1(signatures[in.byte() % 6])));
        }
        case 8:
            return in.bytes(in.byte() % 32);
        case 9: {
            QStringList strings;
            for (int n = in.count(); n > 0 && !in.atEnd(); --n) strings.append(in.text());
            return strings;
        }
        case 10:
            return map(in, depth);
        case 11: {
            QVariantList values;
            for (int n = in.count(); n > 0 && !in.atEnd(); --n)
                values.append(QVariant::fromValue(QDBusVariant(value(in, depth + 1))));
            return values;
        }
        case 12:
            return QVariant::fromValue(QDBusVariant(value(in, depth + 1)));
        case 13:
            // The shape the application expects for the shortcuts key: a list of id and
            // property-map pairs.
            return list<pilo::PortalShortcut>(in, [&] {
                const QString id = shortcutId(in);
                return pilo::PortalShortcut{id, map(in, depth)};
            });
        // Wrong shapes: lists of (s), (ss), (ia{sv}) or (sa{sv}s), a single shortcut outside any
        // list, or a list of lists.
        case 14: {
            switch (in.byte() % 6) {
                case 0:
                    return list<OneString>(in, [&] { return OneString{shortcutId(in)}; });
                case 1:
                    return list<TwoStrings>(in, [&] {
                        const QString id = shortcutId(in);
                        return TwoStrings{id, in.text()};
                    });
                case 2:
                    return list<NumberAndMap>(in, [&] {
                        const auto id = in.number<qint32>();
                        return NumberAndMap{id, map(in, depth)};
                    });
                case 3:
                    return list<ShortcutAndMore>(in, [&] {
                        const QString id = shortcutId(in);
                        QVariantMap properties = map(in, depth);
                        return ShortcutAndMore{id, properties, in.text()};
                    });
                case 4: {
                    const QString id = shortcutId(in);
                    return QVariant::fromValue(pilo::PortalShortcut{id, map(in, depth)});
                }
                default:
                    return list<QList<pilo::PortalShortcut>>(in, [&] {
                        QList<pilo::PortalShortcut> inner;
                        inner.append({shortcutId(in), map(in, depth)});
                        return inner;
                    });
            }
        }
        // Tag 15, a list of unsigned integers (au).
        default:
            return list<quint32>(in, [&] { return in.number<quint32>(); });
    }
}

// Whatever the map holds, a non-zero response must give no session handle and no bound shortcuts;
// the screenshot lookup is checked only for running through.
void read(uint response, const QVariantMap& results) {
    const QString session = pilo::portalSessionHandle(response, results);
    if (response != 0 && !session.isEmpty()) __builtin_trap();
    const auto bound = pilo::portalBoundShortcuts(response, results);
    if (bound && response != 0) __builtin_trap();
    pilo::portalScreenshotFile(results);
}

// The application's end of the connection: takes Response signals as the portal code does.
class Receiver : public QObject {
    Q_OBJECT
  public:
    // Set by the Response slot; empty until a Response has arrived.
    std::optional<std::pair<uint, QVariantMap>> answer;
    // Set by the Finished signal that carry sends after each Response.
    bool done = false;

  public Q_SLOTS:
    void response(uint code, const QVariantMap& results) { answer.emplace(code, results); }
    void finished() { done = true; }
};

struct PeerBus {
    PeerBus() {
        // Static because QCoreApplication keeps references to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "fuzz_portal_answers";
        static char* argv[] = {name, nullptr};
        application = new QCoreApplication(argc, argv);
        // Registration lets values of these types be marshalled into a signal; a type left out
        // could not be sent at all.
        qDBusRegisterMetaType<pilo::PortalShortcut>();
        qDBusRegisterMetaType<QList<pilo::PortalShortcut>>();
        qDBusRegisterMetaType<QList<QList<pilo::PortalShortcut>>>();
        qDBusRegisterMetaType<OneString>();
        qDBusRegisterMetaType<QList<OneString>>();
        qDBusRegisterMetaType<TwoStrings>();
        qDBusRegisterMetaType<QList<TwoStrings>>();
        qDBusRegisterMetaType<NumberAndMap>();
        qDBusRegisterMetaType<QList<NumberAndMap>>();
        qDBusRegisterMetaType<ShortcutAndMore>();
        qDBusRegisterMetaType<QList<ShortcutAndMore>>();
        qDBusRegisterMetaType<QList<quint32>>();

        // A private server in a temporary directory, so no session bus is needed.
        server = new QDBusServer(QStringLiteral("unix:tmpdir=") + QDir::tempPath());
        QObject::connect(server, &QDBusServer::newConnection,
                         [this](const QDBusConnection& c) { applicationEnd.emplace(c); });
        portalEnd.emplace(QDBusConnection::connectToPeer(server->address(), "fuzz-portal"));
        // The accepted connection arrives through the event loop, so events are pumped for up to
        // ten seconds; no connection by then traps.
        const QDeadlineTimer deadline(10000);
        while (!applicationEnd && !deadline.hasExpired()) QCoreApplication::processEvents();
        if (!applicationEnd || !portalEnd->isConnected()) __builtin_trap();
        // The empty service name matches any sender, since a peer connection has no bus names.
        applicationEnd->connect(QString(), kPath, kInterface, QStringLiteral("Response"), &receiver,
                                SLOT(response(uint, QVariantMap)));
        applicationEnd->connect(QString(), kPath, kInterface, QStringLiteral("Finished"), &receiver,
                                SLOT(finished()));
    }

    // The answer as it arrives, or none when the bus would not carry it.
    std::optional<std::pair<uint, QVariantMap>> carry(uint code, const QVariantMap& results) {
        // Cleared first so an answer from a previous input cannot be mistaken for this one.
        receiver.answer.reset();
        receiver.done = false;
        QDBusMessage signal =
            QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Response"));
        // Arguments in the Response order, code then results: signature ua{sv}.
        signal << code << results;
        bool sent = false;
        {
            // This is the portal's side: Qt's marshalling leaks when it gives up on an argument
            // halfway, which is not the application's code.
            const __lsan::ScopedDisabler portalSide;
            // send returns false when the results cannot be marshalled; then no Response is
            // expected.
            sent = portalEnd->send(signal);
        }
        // A second signal behind it tells that the first one, if any, has been delivered.
        portalEnd->send(QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Finished")));
        // Messages on one connection arrive in order, so once Finished is seen, a Response that
        // was sent has been handled; a sent one with no answer traps.
        const QDeadlineTimer deadline(10000);
        while (!receiver.done && !deadline.hasExpired()) QCoreApplication::processEvents();
        if (!receiver.done || (sent && !receiver.answer)) __builtin_trap();
        return receiver.answer;
    }

    QCoreApplication* application;
    QDBusServer* server;
    std::optional<QDBusConnection> portalEnd;
    std::optional<QDBusConnection> applicationEnd;
    Receiver receiver;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and never destroyed, so the application and both connection ends
    // last across all inputs.
    static PeerBus* bus = new PeerBus;
    Input in(data, size);
    // Mostly a success, which is when the results are read.
    const std::uint8_t first = in.byte();
    // First bytes below 192 (three quarters of the values) give 0, the success code; the rest give
    // 0 to 3 through first % 4.
    const uint code = first < 192 ? 0 : first % 4;
    const QVariantMap results = map(in, 0);
    // The map is read as built, with plain Qt values, and again as received, where nested
    // containers come as QDBusArgument.
    read(code, results);
    if (const auto arrived = bus->carry(code, results)) read(arrived->first, arrived->second);
    return 0;
}

#include "fuzz_portal_answers.moc"
