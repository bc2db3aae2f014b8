/*
 * Decides whether Qt could reach a display by trying the connection that the chosen platform
 * plugin would make. For xcb it opens an X11 connection to DISPLAY; for wayland it connects a Unix
 * socket to the compositor's socket. The plugin is read from QT_QPA_PLATFORM, and an empty value
 * is taken as xcb.
 */
#include "platform/linux/display_reachable.h"

#include "platform/unique_fd.h"

#include <QFile>

#include <sys/socket.h>
#include <sys/un.h>
#include <xcb/xcb.h>

#include <cstring>
#include <memory>

namespace pilo {

namespace {

bool x11Reachable(const QString& display) {
    if (display.isEmpty()) return false;
    struct Disconnect {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };
    const std::unique_ptr<xcb_connection_t, Disconnect> connection(
        xcb_connect(display.toLocal8Bit().constData(), nullptr));
    return connection && xcb_connection_has_error(connection.get()) == 0;
}

bool waylandReachable(const QProcessEnvironment& environment) {
    const QString name = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    if (name.isEmpty()) return false;
    // A relative WAYLAND_DISPLAY is a socket name inside XDG_RUNTIME_DIR; an absolute one is used
    // as it stands.
    const QString path =
        name.startsWith(QLatin1Char('/'))
            ? name
            : environment.value(QStringLiteral("XDG_RUNTIME_DIR")) + QLatin1Char('/') + name;
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    // The path and its terminating zero must fit in sun_path; a longer path counts as unreachable
    // rather than being cut short.
    if (native.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
    const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return socket && ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address),
                               sizeof address) == 0;
}

}  // namespace

bool displayReachable(const QProcessEnvironment& environment) {
    const QString platform = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    // "xcb:options" and fallback lists ("wayland;xcb"): the plugin tried first decides.
    const QString first = platform.section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0);
    // The windows of this application go through X11 (XWayland under Wayland) unless told.
    if (first.isEmpty() || first == QLatin1String("xcb")) {
        return x11Reachable(environment.value(QStringLiteral("DISPLAY")));
    }
    if (first.startsWith(QLatin1String("wayland"))) return waylandReachable(environment);
    return true;
}

}  // namespace pilo
