// The translation window on a real desktop (a private X server with openbox): what the window
// manager is asked for when the user pins or unpins the window.
#include "app/translation_window.h"
#include "common/event_loop.h"
#include "support/app_harness.h"

#include <QGuiApplication>
#include <QToolButton>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pilo {
namespace {

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

xcb_connection_t* connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(const char* name) {
    const auto cookie = xcb_intern_atom(connection(), 0, uint16_t(qstrlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(connection(), cookie, nullptr), &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window's _NET_WM_STATE as the window manager keeps it.
std::vector<xcb_atom_t> netWmState(WId window) {
    const auto cookie = xcb_get_property(connection(), 0, xcb_window_t(window),
                                         atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(connection(), cookie, nullptr), &free);
    if (!reply) return {};
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    return {atoms, atoms + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t)};
}

bool isAbove(WId window) {
    const std::vector<xcb_atom_t> state = netWmState(window);
    return std::find(state.begin(), state.end(), atom("_NET_WM_STATE_ABOVE")) != state.end();
}

class AppX11Test : public ::testing::Test, protected test::AppHarness {
  protected:
    void SetUp() override {
        if (!onX11()) GTEST_SKIP() << "no X server with a window manager";
        createApp();
        app->buildMenu();
        app->buildWindow();
        app->window()->show();
        ASSERT_TRUE(test::waitUntil([&] { return app->window()->windowHandle()->isExposed(); }));
    }
};

// Pinning asks the window manager to keep the window above, and unpinning to stop, on the same
// native window: recreating it would make the window blink and lose its place.
TEST_F(AppX11Test, PinningAsksTheWindowManagerWithoutRecreatingTheWindow) {
    TranslationWindow& window = *app->window();
    const WId id = window.winId();
    const QWindow* handle = window.windowHandle();
    ASSERT_TRUE(app->pinned());
    ASSERT_TRUE(test::waitUntil([&] { return isAbove(id); })) << "pinned by default";

    for (const bool pinned : {false, true, false}) {
        window.pinButton->click();
        ASSERT_EQ(app->pinned(), pinned);
        EXPECT_TRUE(test::waitUntil([&] { return isAbove(window.winId()) == pinned; }))
            << "pinned " << pinned;
        EXPECT_EQ(window.winId(), id) << "the same native window";
        EXPECT_EQ(window.windowHandle(), handle);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), pinned);
    }
}

}  // namespace
}  // namespace pilo
