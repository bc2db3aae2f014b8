// Test entry point for folding on a real desktop: a private X server with a window manager,
// and the application object on it. Without Xvfb or openbox the tests skip.
#include "common/private_suite_directory.h"
#include "support/private_x_server.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery only lists the tests: no server for that.
    const bool listing = ::testing::GTEST_FLAG(list_tests);
    std::unique_ptr<pilo::test::PrivateXServer> server;
    if (!listing) server = std::make_unique<pilo::test::PrivateXServer>();
    if (server && !server->display().isEmpty()) {
        qputenv("DISPLAY", server->display().toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        if (server) std::fprintf(stderr, "no desktop: %s\n", qPrintable(server->problem()));
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const pilo::test::PrivateSuiteDirectory suiteDirectory;
    int result = 0;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
