// A program that shows the skinned window (template 102, the real artwork) on whatever display the
// environment names, for tests that need a real window system. It reports on standard output what
// a test waits for: "shown", each press on the caption, and each move of the window with its
// position and whether the framework had to move it itself ("self 1") instead of the window system.
#include "client/controls/SkinDlg.h"
#include "client/res/ClientResources.h"
#include "platform/framework/QtBridge.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

namespace {

using namespace qvpn;

class ShownWindow : public CSkinDlg {
public:
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_NCLBUTTONDOWN && msg->wParam == HTCAPTION)
            Report("caption-press %ld %ld", static_cast<long>(msg->pt.x), static_cast<long>(msg->pt.y));
        return CSkinDlg::PreTranslateMessage(msg);
    }
    template <class... A>
    static void Report(const char* format, A... args) {
        std::printf(format, args...);
        std::printf("\n");
        std::fflush(stdout);
    }
};

// Reports the frame's moves; a framework that moves the window by itself holds the pointer grab.
class MoveReporter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Move) {
            auto* frame = static_cast<QWidget*>(watched);
            ShownWindow::Report("moved %d %d self %d", frame->x(), frame->y(),
                                QWidget::mouseGrabber() == frame ? 1 : 0);
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AddResourceSet(&ClientResources());
    ShownWindow window;
    if (!window.Create(102))
        return 1;
    QWidget* frame = WindowWidget(window.GetSafeHwnd());
    MoveReporter reporter;
    frame->installEventFilter(&reporter);
    window.SetWindowPos(nullptr, 120, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    window.ShowWindow(SW_SHOW);
    ShownWindow::Report("shown %d %d", frame->x(), frame->y());
    return app.exec();
}
