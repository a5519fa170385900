// The dialog window class ("#32770"), which CDialog and the templates create.
#include "platform/framework/winapi/StandardClasses.h"

namespace qvpn {
namespace {

// Returning true means the message is handled with *result set; false passes it on to the generic
// handling.
bool DialogDefProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_CLOSE:
        // Closing a dialog is its cancel command.
        Dispatch(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(h, IDCANCEL)));
        *result = 0;
        return true;
    case WM_ERASEBKGND: {
        // The dialog itself is asked for a brush with WM_CTLCOLORDLG, DC in wParam. Without one,
        // the client area is filled with the button-face colour.
        auto brush =
            reinterpret_cast<HBRUSH>(Dispatch(h, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(h)));
        RECT r;
        GetClientRect(h, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        *result = 1;
        return true;
    }
    case WM_INITDIALOG:
        *result = TRUE;
        return true;
    case DM_GETDEFID:
        *result = MAKELONG(h->defId, 0x534B);
        return true;
    case DM_SETDEFID:
        // The stored id is what DM_GETDEFID returns in its low word.
        h->defId = static_cast<int>(wParam);
        *result = TRUE;
        return true;
    default:
        (void)lParam;
        return false;
    }
}

} // namespace

// Windows of this class are created by NewHostWidget and default-handled by DialogDefProc.
const WndClass kDialogClass{"#32770", &NewHostWidget, &DialogDefProc};

} // namespace qvpn
