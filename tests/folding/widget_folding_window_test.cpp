// The translation window as folding sees it: which of its moves count as the user's, and the
// application's menus.
#include "folding/widget_folding_window.h"

#include "fakes/fake_platform.h"
#include "fakes/geometry_printing.h"
#include "folding/auto_collapse_controller.h"
#include "folding/folding_doubles.h"
#include "preferences/user_defaults.h"

#include <QApplication>
#include <QMenu>
#include <QMoveEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace pilo {
namespace {

class WidgetFoldingWindowTest : public ::testing::Test {
  protected:
    WidgetFoldingWindowTest() {
        window.setGeometry(QRect(1286, 461, 570, 158));
        adapter.observe(&controller);
    }

    // What the toolkit tells a window that has moved.
    void reportMove(const QPoint& to) {
        window.move(to);
        QMoveEvent moved(to, QPoint());
        QApplication::sendEvent(&window, &moved);
    }

    QTemporaryDir dir;
    test::FakePlatform platform{dir.path() + QStringLiteral("/trash")};
    UserDefaults defaults{dir.path() + QStringLiteral("/defaults.ini")};
    QWidget window;
    QWidget input{&window};
    WidgetFoldingWindow adapter{window, input, platform.screens, platform.desktop};
    test::FakeHandleView handle;
    test::FakeFoldingHost host;
    test::FakeQuickPresence quick;
    AutoCollapseController controller{platform.services, defaults, host, adapter, handle, quick};
};

TEST_F(WidgetFoldingWindowTest, OnlyMovesOfAWindowOnTheScreenThatWeDidNotAskForAreTheUsers) {
    window.show();
    ASSERT_FALSE(window.windowHandle()->isExposed());
    reportMove({0, 0});  // a place passed through while the window manager frames it
    EXPECT_FALSE(controller.pendingEdgeSnap());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    adapter.setFrame(Rect(1200, 400, 570, 158), true);
    reportMove(window.pos());  // the echo of our own placement
    EXPECT_FALSE(controller.pendingEdgeSnap());

    reportMove({300, 300});
    EXPECT_TRUE(controller.pendingEdgeSnap());
    EXPECT_EQ(controller.expandedFrame(), adapter.frame());

    // Shown again after a fold: the same holds until it is on the screen.
    controller.collapseWindow(true, false);
    controller.expandWindow();
    ASSERT_TRUE(window.isVisible());
    EXPECT_FALSE(controller.pendingEdgeSnap());
    reportMove({0, 0});
    EXPECT_FALSE(controller.pendingEdgeSnap());
}

TEST_F(WidgetFoldingWindowTest, AnOpenMenuOfTheApplicationHoldsTheWindow) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMenu menu;
    menu.addAction(QStringLiteral("复制"));
    QMenu other;
    other.addAction(QStringLiteral("粘贴"));
    menu.popup(QPoint(100, 100));
    EXPECT_TRUE(controller.menuTracking());
    other.popup(QPoint(200, 100));
    menu.hide();
    EXPECT_TRUE(controller.menuTracking()) << "another menu is still open";
    other.hide();
    EXPECT_FALSE(controller.menuTracking());
}

}  // namespace
}  // namespace pilo
