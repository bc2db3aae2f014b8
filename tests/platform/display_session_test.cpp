/*
 * Checks how displaySessionFor chooses between Wayland and X11 from the variables of a session. A
 * non-empty WAYLAND_DISPLAY gives Wayland even when XDG_SESSION_TYPE says x11, and an
 * XDG_SESSION_TYPE of wayland in any letter case does too. Everything else, including an empty
 * environment, gives X11.
 */
#include "platform/display_session.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace pilo {
namespace {

struct SessionCase {
    std::vector<std::pair<const char*, const char*>> variables;
    DisplaySession expected;
};

TEST(DisplaySession, WaylandIsChosenByItsDisplayOrTheSessionType) {
    const std::vector<SessionCase> cases = {
        {{}, DisplaySession::x11},
        {{{"DISPLAY", ":0"}}, DisplaySession::x11},
        {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, DisplaySession::x11},
        {{{"XDG_SESSION_TYPE", "tty"}}, DisplaySession::x11},
        {{{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":0"}}, DisplaySession::x11},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, DisplaySession::wayland},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "x11"}}, DisplaySession::wayland},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, DisplaySession::wayland},
        {{{"XDG_SESSION_TYPE", "Wayland"}}, DisplaySession::wayland},
    };
    for (const SessionCase& c : cases) {
        // A default-constructed environment is empty, so the test process's own variables cannot
        // affect a case.
        QProcessEnvironment environment;
        QString shown;
        for (const auto& [name, value] : c.variables) {
            environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
            // The list of variables is attached to a failing expectation to identify the case.
            shown += QStringLiteral("%1=%2 ").arg(QLatin1String(name), QLatin1String(value));
        }
        EXPECT_EQ(displaySessionFor(environment), c.expected) << shown.toStdString();
    }
}

}  // namespace
}  // namespace pilo
