// Shows the handle in each of its looks and the quick panel on the current display, for
// screenshots: folding_gallery <bundle Resources folder> (not a test; built on request).
#include "fakes/fake_clock.h"
#include "folding/folded_handle.h"
#include "folding/folded_panel.h"
#include "folding/quick_translation_panel.h"
#include "platform/linux/qt_screens.h"
#include "platform/linux/x11_desktop_input.h"

#include <QApplication>
#include <QLineEdit>

#include <memory>
#include <optional>
#include <vector>

using namespace pilo;

// Opens one folded panel per look and the quick panel, then runs the event loop until the
// application quits. Nothing is checked.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QtScreens screens;
    X11DesktopInput desktop(screens);
    test::FakeClock clock;
    const FoldingPalette palette{QColor::fromRgbF(0.13f, 0.20f, 0.18f),
                                 QColor::fromRgbF(0.97f, 0.97f, 0.95f),
                                 QColor::fromRgbF(0.89f, 0.89f, 0.89f), QColor(148, 112, 95)};
    // The first argument names the resources folder, and the current directory is used without
    // one. A missing image file leaves the icon null.
    const QString resources = QString::fromUtf8(argc > 1 ? argv[1] : ".");
    const QImage icon(resources + QStringLiteral("/AppIcon.png"));
    // All positions below are taken from the first screen's visible frame, with y growing upwards,
    // so maxY is the top edge.
    const Rect visible = screens.screens().front().visibleFrame;

    struct Look {
        std::optional<DockEdge> edge;
        Rect frame;
        bool highlighted;
        bool update;
    };
    // Right-edge handles are 26 wide and flush with the right edge at maxX minus 26. Top-edge
    // handles are 80 by 22 and flush with maxY. Free icons are 48 square. The plain, highlighted
    // and update-available looks are spread over these placements.
    const std::vector<Look> looks = {
        {DockEdge::right, {visible.maxX() - 26, 700, 26, 64}, false, false},
        {DockEdge::right, {visible.maxX() - 26, 560, 26, 64}, true, false},
        {DockEdge::right, {visible.maxX() - 26, 420, 26, 64}, false, true},
        {DockEdge::top, {300, visible.maxY() - 22, 80, 22}, false, false},
        {DockEdge::top, {420, visible.maxY() - 22, 80, 22}, true, false},
        {std::nullopt, {300, 600, 48, 48}, false, false},
        {std::nullopt, {400, 600, 48, 48}, true, true},
    };
    // The panels are owned here, so they stay on screen until exec returns.
    std::vector<std::unique_ptr<FoldedPanel>> panels;
    for (const Look& look : looks) {
        auto panel = std::make_unique<FoldedPanel>(screens, desktop, clock, icon, palette);
        panel->setAppearance(look.edge);
        panel->setFrame(look.frame);
        panel->handle()->setUpdateAvailable(look.update);
        panel->orderFront();
        panel->highlight(look.highlighted);
        panels.push_back(std::move(panel));
    }

    QuickTranslationPanel quick(screens, desktop, palette,
                                QIcon(resources + QStringLiteral("/ui/copy.png")),
                                QIcon(resources + QStringLiteral("/ui/capture.png")),
                                QStringLiteral("截屏翻译（Ctrl+Alt+A）"), {});
    // Sits left of the first right-edge handle with an 8 gap: x is maxX − 26 − 8 − 540. It is
    // centred on that handle, since 696 + 72/2 = 732 = 700 + 64/2.
    quick.showAt(Rect(visible.maxX() - 26 - 8 - 540, 696, 540, 72));
    quick.quickInput()->setText(QStringLiteral("今天下午三点开会"));
    quick.setOutput(QStringLiteral("Meeting at three this afternoon"), true);
    return application.exec();
}
