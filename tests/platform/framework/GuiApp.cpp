/*
 * Sets up one Qt application that all the GUI tests share, and gives them helpers to run its event
 * loop and to click a window through the HWND-to-widget bridge.
 */
#include "tests/platform/framework/GuiApp.h"

#include "platform/framework/QtBridge.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>

#include <cstdlib>

namespace qvpn::test {

QApplication* GuiApp() {
    // The lambda runs only on the first call; later calls return the same application.
    static QApplication* app = [] {
        // The offscreen platform is chosen only when the environment has not named one.
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // These are static because QApplication keeps referring to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "platform_framework_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return app;
}

void Pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    // do-while, so Pump(0) still processes one pass of pending events.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (timer.elapsed() < ms);
}

void Click(HWND hwnd) {
    QWidget* w = qvpn::ClientWidget(hwnd);
    QPointF at(w->width() / 2.0, w->height() / 2.0);
    // Press and release are delivered synchronously at the centre, in that order, so the widget
    // sees a full click.
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

} // namespace qvpn::test
