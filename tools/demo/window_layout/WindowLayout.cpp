// Prints where the controls of the client's window are, in pixels from the window's top-left
// corner, one "name x y width height" line each. The window is made from the same template in this
// process, offscreen, so the demo can click at the real program on an X display of the same scale.
// Usage: qvpn_demo_layout <base URL that answers nothing>

#include "client/res/ClientResources.h"
#include "client/shell/QuorilanVPNDlg.h"
#include "client/shell/ServiceSettings.h"
#include "platform/framework/winapi/MessageBox.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

class LayoutWindow : public CQuorilanVPNDlg {
public:
    CRect CloseButton() const {
        CRect close, minimize;
        GetCaptionButtonRects(close, minimize);
        return close;
    }
};

void Print(const char* name, CRect r, const CRect& frame) {
    r.OffsetRect(-frame.left, -frame.top);
    printf("%s %d %d %d %d\n", name, static_cast<int>(r.left), static_cast<int>(r.top),
           static_cast<int>(r.Width()), static_cast<int>(r.Height()));
}

void Print(const char* name, CWnd& control, const CRect& frame) {
    CRect r;
    control.GetWindowRect(&r);
    Print(name, r, frame);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <base URL that answers nothing>\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    qvpn::AddResourceSet(&qvpn::ClientResources());
    // The server list cannot load from a URL that answers nothing; its box is answered here.
    qvpn::MessageBoxRecorder boxes;
    qvpn::OverrideServiceBaseUrl(argv[1]);
    LayoutWindow window;
    if (!window.Create(102)) {
        fprintf(stderr, "the window could not be made from its template\n");
        return 1;
    }
    CRect frame;
    window.GetWindowRect(&frame);
    Print("window", frame, frame);
    Print("userid", window.m_editUserId, frame);
    Print("password", window.m_editPassword, frame);
    Print("connect", window.m_btnConnect, frame);
    Print("disconnect", window.m_btnDisconnect, frame);
    Print("elapsed", window.m_lblElapsed, frame);
    Print("close", window.CloseButton(), frame);
    window.DestroyWindow();
    return 0;
}
