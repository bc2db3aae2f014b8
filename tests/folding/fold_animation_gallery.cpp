// Shows the fold animation frozen at a moment, for screenshots: fold_animation_gallery
// <bundle Resources folder> <milliseconds into the fold> (not a test; built on request). The
// translation window is shown, its picture taken, then the flight is stepped on a fake clock.
#include "app/editor.h"
#include "app/light_appearance.h"
#include "app/translation_window.h"
#include "fakes/fake_clock.h"
#include "folding/fold_flight.h"
#include "folding/fold_transition_panel.h"
#include "folding/folded_panel.h"
#include "platform/linux/qt_screens.h"
#include "platform/linux/x11_desktop_input.h"

#include <QApplication>
#include <QTimer>

#include <chrono>

using namespace pilo;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // As the application looks.
    forceLightAppearance();
    QtScreens screens;
    X11DesktopInput desktop(screens);
    test::FakeClock clock;
    const QString resources = QString::fromUtf8(argc > 1 ? argv[1] : ".");
    const std::chrono::milliseconds at(argc > 2 ? std::atoi(argv[2]) : 300);
    const Rect visible = screens.screens().front().visibleFrame;

    TranslationWindow window;
    window.input->setPlainText(QStringLiteral("今天下午三点开会"));
    window.output->setPlainText(QStringLiteral("Meeting at three this afternoon"));
    window.resize(570, 160);
    window.move(500, 400);
    window.show();

    const FoldingPalette palette{QColor::fromRgbF(0.13f, 0.20f, 0.18f),
                                 QColor::fromRgbF(0.97f, 0.97f, 0.95f),
                                 QColor::fromRgbF(0.89f, 0.89f, 0.89f), QColor(148, 112, 95)};
    FoldedPanel handle(screens, desktop, clock, QImage(resources + QStringLiteral("/AppIcon.png")),
                       palette);
    FoldTransitionPanel transition(window, screens, clock);

    // Once the window is on the screen: fold it into a right-edge handle.
    QTimer::singleShot(1500, [&] {
        const Rect from = screens.fromNative(window.frameGeometry());
        const Rect to(visible.maxX() - 26, from.midY() - 32, 26, 64);
        handle.setAppearance(DockEdge::right);
        handle.setFrame(to);
        handle.orderFront();
        if (!transition.takeWindowSnapshot()) return;
        transition.play(FoldFlight(from, to));
        window.hide();
        clock.advance(at);
    });
    return application.exec();
}
