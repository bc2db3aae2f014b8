// Test entry point for the screenshot tests against a real X server: each test process runs its
// own Xvfb, so that the window manager and the windows a test starts disturb no other test, and
// the application connects to it like the real one does, through $DISPLAY.
#include "screenshot/x11_test_session.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

int main(int argc, char** argv) {
    bool listing = false;
    for (int index = 1; index < argc; ++index) {
        listing = listing || std::strcmp(argv[index], "--gtest_list_tests") == 0;
    }
    std::optional<pilo::test::PrivateXServer> server;
    std::unique_ptr<QCoreApplication> application;
    if (listing) {
        application = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        server.emplace();
        if (server->display().isEmpty()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
        qputenv("DISPLAY", server->display().toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    application.reset();
    return status;
}
