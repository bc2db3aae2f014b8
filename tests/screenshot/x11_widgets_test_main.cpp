// Test entry point for widget tests against a real X server: a QApplication on the xcb platform
// when the display answers, else a plain QCoreApplication under which those tests skip.
#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <memory>

namespace {

bool displayAnswers() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(probe) == 0;
    xcb_disconnect(probe);
    return answers;
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<QCoreApplication> application;
    if (displayAnswers()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        application = std::make_unique<QApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
