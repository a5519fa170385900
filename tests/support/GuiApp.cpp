/*
 * Gives the GUI tests one shared QApplication and ways to drive its event loop. Pump drains
 * pending work, PumpUntil waits on a condition with a deadline, and Click sends a synthetic mouse
 * click.
 */
#include "tests/support/GuiApp.h"

#include "platform/framework/QtBridge.h"

#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace qvpn::test {

QApplication* GuiApp() {
    // Created on the first call and never deleted, so it lasts for the whole process.
    static QApplication* app = [] {
        // An explicitly chosen platform is left as it is.
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Static, because QApplication keeps references to argc and argv for its whole lifetime.
        static int argc = 1;
        static char name[] = "qvpn_gui_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return app;
}

void Pump() {
    // Each round delivers what the previous round's events posted in turn.
    for (int round = 0; round < 3; ++round) { // what a delivered event posts in turn
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    // A worker thread may make `done` true without posting anything: a heartbeat looks again.
    QTimer heartbeat;
    // Each timeout wakes WaitForMoreEvents, so `done` is checked again at least every 2 ms.
    heartbeat.start(2);
    while (!done() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

void Click(HWND hwnd) {
    QWidget* w = qvpn::ClientWidget(hwnd);
    // Press and release both hit the centre, mapped to global coordinates for the event.
    QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

} // namespace qvpn::test
