// Window state, geometry, family, focus and timers.
#include "platform/framework/winapi/MessageBox.h"
#include "platform/framework/winapi/WndCore.h"

#include "platform/base/LastError.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QLineEdit>
#include <QScreen>

#include <cstring>

using namespace qvpn;

namespace {

// Runs `fn` with the widget of the whole window on the GUI thread; `failed` when the window is
// gone (also by the time the GUI thread runs it) or has no widget.
template <class R, class F>
R OnWidget(HWND hwnd, R failed, F fn) {
    if (!IsWindow(hwnd))
        return failed;
    return OnGui<R>(failed, [&]() -> R {
        QWidget* w = IsWindow(hwnd) ? hwnd->widget.data() : nullptr;
        return w ? fn(w) : failed;
    });
}

} // namespace

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!IsWindow(hwnd))
        return FALSE;
    // A null text sets an empty string. The result is whatever the window procedure returns for
    // WM_SETTEXT, with nonzero counted as success.
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
    if (!IsWindow(hwnd) || !buffer || size <= 0)
        return 0;
    // The buffer size travels in wParam, and the window procedure's result is returned as the
    // character count.
    return static_cast<int>(
        SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
    if (!IsWindow(hwnd))
        return 0;
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

LONG GetWindowLongA(HWND hwnd, int index) {
    if (!IsWindow(hwnd))
        return 0;
    // Only the style, extended style and ID are kept; every other index reads 0.
    switch (index) {
    case GWL_STYLE:
        return static_cast<LONG>(hwnd->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(hwnd->exStyle);
    case GWL_ID:
        return hwnd->id;
    default:
        return 0;
    }
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    if (!IsWindow(hwnd))
        return 0;
    return OnGui<LONG>(0, [&]() -> LONG {
        // The old value is read before the write so it can be returned. Any other index writes
        // nothing but still reapplies the style and returns 0.
        LONG old = GetWindowLongA(hwnd, index);
        if (index == GWL_STYLE)
            hwnd->style = static_cast<DWORD>(value);
        else if (index == GWL_EXSTYLE)
            hwnd->exStyle = static_cast<DWORD>(value);
        else if (index == GWL_ID)
            hwnd->id = value;
        // Brings the widget in line with the new bits while still on the GUI thread.
        ApplyStyleToWidget(hwnd);
        return old;
    });
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    if (!IsWindow(hwnd))
        return FALSE;
    return OnGui<BOOL>(FALSE, [&]() -> BOOL {
        // The return value is the previous disabled state.
        BOOL wasDisabled = (hwnd->style & WS_DISABLED) != 0;
        if (enable)
            hwnd->style &= ~static_cast<DWORD>(WS_DISABLED);
        else
            hwnd->style |= WS_DISABLED;
        // When the state does not change, the widget is left alone and no WM_ENABLE is sent.
        if (wasDisabled == !enable)
            return wasDisabled;
        ApplyStyleToWidget(hwnd);
        Dispatch(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
        return wasDisabled;
    });
}

BOOL IsWindowEnabled(HWND hwnd) {
    // Only this window's own WS_DISABLED bit is checked, not its parents' bits.
    return IsWindow(hwnd) && !(hwnd->style & WS_DISABLED);
}

BOOL ShowWindow(HWND hwnd, int command) {
    return OnWidget<BOOL>(hwnd, FALSE, [&](QWidget* w) -> BOOL {
        // The return value is whether WS_VISIBLE was set before the command.
        BOOL wasVisible = (hwnd->style & WS_VISIBLE) != 0;
        switch (command) {
        case SW_HIDE:
            hwnd->style &= ~static_cast<DWORD>(WS_VISIBLE);
            w->hide();
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            hwnd->style |= WS_VISIBLE | WS_MINIMIZE;
            // Only top-level windows minimize or maximize; a child is just shown.
            if (hwnd->topLevel)
                w->showMinimized();
            else
                w->show();
            break;
        case SW_MAXIMIZE:
            hwnd->style |= WS_VISIBLE | WS_MAXIMIZE;
            hwnd->style &= ~static_cast<DWORD>(WS_MINIMIZE);
            if (hwnd->topLevel)
                w->showMaximized();
            else
                w->show();
            break;
        case SW_RESTORE:
            hwnd->style |= WS_VISIBLE;
            hwnd->style &= ~static_cast<DWORD>(WS_MINIMIZE | WS_MAXIMIZE);
            if (hwnd->topLevel)
                w->showNormal();
            else
                w->show();
            break;
        default:
            // Every other command shows the window, and SW_SHOWNORMAL also restores a minimized
            // top-level window.
            hwnd->style |= WS_VISIBLE;
            if (hwnd->topLevel && w->isMinimized() && command == SW_SHOWNORMAL)
                w->showNormal();
            else
                w->show();
            break;
        }
        // Top-level windows are raised and activated unless the command hides them or asks not to
        // activate.
        if (hwnd->topLevel && command != SW_HIDE && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
            command != SW_SHOWMINNOACTIVE) {
            w->raise();
            w->activateWindow();
        }
        SendSizeIfChanged(hwnd);
        return wasVisible;
    });
}

BOOL IsWindowVisible(HWND hwnd) {
    if (!IsWindow(hwnd))
        return FALSE;
    // Walks up through the parents and stops after the first top-level window; each window on the
    // way must have WS_VISIBLE.
    for (HWND h = hwnd; h; h = h->topLevel ? nullptr : h->parent)
        if (!(h->style & WS_VISIBLE))
            return FALSE;
    return TRUE;
}

BOOL IsIconic(HWND hwnd) {
    return OnGui<BOOL>(FALSE, [&]() -> BOOL {
        // Only a top-level window can read as minimized; a child always gives FALSE.
        return IsWindow(hwnd) && hwnd->topLevel && hwnd->widget && hwnd->widget->isMinimized();
    });
}

BOOL IsZoomed(HWND hwnd) {
    return OnGui<BOOL>(FALSE, [&]() -> BOOL {
        return IsWindow(hwnd) && hwnd->topLevel && hwnd->widget && hwnd->widget->isMaximized();
    });
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return OnWidget<BOOL>(hwnd, FALSE, [&](QWidget* w) -> BOOL {
        RECT r;
        // The current rectangle is read in screen coordinates. For a child it is moved into the
        // parent's client coordinates, so SWP_NOMOVE and SWP_NOSIZE keep the values the caller
        // works in.
        GetWindowRect(hwnd, &r);
        if (!hwnd->topLevel && hwnd->parent) {
            POINT tl{r.left, r.top};
            ScreenToClient(hwnd->parent, &tl);
            r = RECT{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
        }
        int nx = (flags & SWP_NOMOVE) ? r.left : x;
        int ny = (flags & SWP_NOMOVE) ? r.top : y;
        int nw = (flags & SWP_NOSIZE) ? r.right - r.left : cx;
        int nh = (flags & SWP_NOSIZE) ? r.bottom - r.top : cy;
        // A framed top-level widget holds only the client part, so the frame insets come off. With
        // insets of 8 left, 31 top, 8 right and 8 bottom, a request of 100,100 at 400 by 300 gives
        // widget geometry 108,131 at 384 by 261. Sizes never drop below 0.
        if (hwnd->topLevel && !hwnd->frameless) {
            RECT in = FrameInsets(hwnd->style, hwnd->exStyle);
            w->setGeometry(nx + in.left, ny + in.top, std::max(0, nw - in.left - in.right),
                           std::max(0, nh - in.top - in.bottom));
        } else {
            w->setGeometry(nx, ny, std::max(0, nw), std::max(0, nh));
        }
        // Only HWND_TOP changes the stacking order, and only without SWP_NOZORDER.
        if (!(flags & SWP_NOZORDER) && insertAfter == HWND_TOP)
            w->raise();
        if (flags & SWP_FRAMECHANGED)
            LayoutNonClient(hwnd);
        // SWP_SHOWWINDOW shows the window through SW_SHOWNA, so it does not activate it.
        if (flags & SWP_SHOWWINDOW)
            ShowWindow(hwnd, SW_SHOWNA);
        if (flags & SWP_HIDEWINDOW)
            ShowWindow(hwnd, SW_HIDE);
        // A frameless window lays out its non-client parts again after every call.
        if (hwnd->frameless)
            LayoutNonClient(hwnd);
        SendSizeIfChanged(hwnd);
        return TRUE;
    });
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    // SWP_NOZORDER keeps MoveWindow from ever raising the window.
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    if (!rect || !IsWindow(hwnd))
        return FALSE;
    return OnGui<BOOL>(FALSE, [&]() -> BOOL {
        if (!IsWindow(hwnd) || !hwnd->client)
            return FALSE;
        QSize s = hwnd->client->size();
        *rect = RECT{0, 0, s.width(), s.height()};
        return TRUE;
    });
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    if (!rect)
        return FALSE;
    return OnWidget<BOOL>(hwnd, FALSE, [&](QWidget* w) -> BOOL {
        // A top-level widget's geometry is already in screen coordinates; a child's origin is
        // mapped there.
        QPoint tl = w->isWindow() ? w->geometry().topLeft() : w->mapToGlobal(QPoint(0, 0));
        QSize size = w->size();
        // For framed top-level windows the frame insets are added back, the reverse of
        // SetWindowPos.
        if (hwnd->topLevel && !hwnd->frameless) {
            RECT in = FrameInsets(hwnd->style, hwnd->exStyle);
            *rect = RECT{tl.x() - in.left, tl.y() - in.top, tl.x() + size.width() + in.right,
                         tl.y() + size.height() + in.bottom};
        } else {
            *rect = RECT{tl.x(), tl.y(), tl.x() + size.width(), tl.y() + size.height()};
        }
        return TRUE;
    });
}

namespace {

BOOL MapClientPoint(HWND hwnd, LPPOINT point, bool toScreen) {
    if (!point || !IsWindow(hwnd))
        return FALSE;
    return OnGui<BOOL>(FALSE, [&]() -> BOOL {
        if (!hwnd->client)
            return FALSE;
        QPoint in(point->x, point->y);
        QPoint p = toScreen ? hwnd->client->mapToGlobal(in) : hwnd->client->mapFromGlobal(in);
        *point = POINT{p.x(), p.y()};
        return TRUE;
    });
}

} // namespace

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    return MapClientPoint(hwnd, point, true);
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    return MapClientPoint(hwnd, point, false);
}

int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw) {
    return OnWidget<int>(hwnd, 0, [&](QWidget* w) -> int {
        if (auto* r = GdiAs<RegionObj>(rgn, GdiKind::Region)) {
            w->setMask(r->region);
            // The region is consumed: its shape becomes the mask and the region object is
            // destroyed, so the caller must not use it again.
            DestroyGdi(rgn);
        } else {
            // A null or non-region handle removes the mask.
            w->clearMask();
        }
        if (redraw)
            w->update();
        return 1;
    });
}

HWND GetParent(HWND hwnd) {
    return IsWindow(hwnd) ? hwnd->parent : nullptr;
}

HWND GetDlgItem(HWND dialog, int id) {
    if (!IsWindow(dialog))
        return nullptr;
    // Only direct children are searched, and the first living one with the ID wins.
    for (HWND c : dialog->children)
        if (c->id == id && !c->dead)
            return c;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    return IsWindow(hwnd) ? hwnd->id : 0;
}

HWND WindowFromPoint(POINT point) {
    return OnGui<HWND>(nullptr, [&]() -> HWND {
        QWidget* w = QApplication::widgetAt(QPoint(point.x, point.y));
        // The widget under the point is mapped back to its window, or to null when there is none.
        return w ? HwndOfWidget(w) : nullptr;
    });
}

namespace {
// The last window SetFocus gave focus to, used by GetFocus while no widget holds Qt's focus.
HWND g_lastFocus = nullptr;
}

HWND GetFocus() {
    return OnGui<HWND>(nullptr, [&]() -> HWND {
        // Qt's focus widget decides whenever there is one.
        if (QWidget* w = QApplication::focusWidget())
            return HwndOfWidget(w);
        // A window that the window system has not activated yet still knows its focus.
        if (IsWindow(g_lastFocus) && g_lastFocus->client && g_lastFocus->client->isVisible() &&
            g_lastFocus->client->window()->focusWidget() == g_lastFocus->client)
            return g_lastFocus;
        return nullptr;
    });
}

HWND SetFocus(HWND hwnd) {
    return OnGui<HWND>(nullptr, [&]() -> HWND {
        HWND old = HwndOfWidget(QApplication::focusWidget());
        if (IsWindow(hwnd) && hwnd->client) {
            QWidget* top = hwnd->client->window();
            // A visible but inactive top-level window is activated before its client takes focus.
            if (top && top->isVisible() && !top->isActiveWindow())
                top->activateWindow();
            hwnd->client->setFocus(Qt::OtherFocusReason);
            g_lastFocus = hwnd;
        }
        return old;
    });
}

HWND GetActiveWindow() {
    return OnGui<HWND>(nullptr, [&]() -> HWND { return HwndOfWidget(QApplication::activeWindow()); });
}

namespace {
// The window holding the mouse grab, checked with IsWindow before each use because it may have
// been destroyed.
HWND g_capture = nullptr;
}

HWND SetCapture(HWND hwnd) {
    return OnGui<HWND>(nullptr, [&]() -> HWND {
        // The previous capture is returned only if that window still exists.
        HWND old = IsWindow(g_capture) ? g_capture : nullptr;
        if (IsWindow(hwnd) && hwnd->client) {
            hwnd->client->grabMouse();
            g_capture = hwnd;
        }
        return old;
    });
}

BOOL ReleaseCapture() {
    return OnGui<BOOL>(FALSE, [&]() -> BOOL {
        if (IsWindow(g_capture) && g_capture->client)
            g_capture->client->releaseMouse();
        // The capture is cleared even when its window is gone, and the call always reports TRUE.
        g_capture = nullptr;
        return TRUE;
    });
}

HWND GetCapture() {
    return IsWindow(g_capture) ? g_capture : nullptr;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC) {
    if (!IsWindow(hwnd))
        return 0;
    return OnGui<UINT_PTR>(0, [&]() -> UINT_PTR {
        if (!hwnd->client)
            return 0;
        auto it = hwnd->timers.find(id);
        // Setting an ID that is already running stops the old Qt timer first, so the timer
        // restarts with the new interval.
        if (it != hwnd->timers.end())
            hwnd->client->killTimer(it->second);
        // An elapse of 0 becomes 1 millisecond; Qt returns 0 when no timer could be started.
        int qid = hwnd->client->startTimer(static_cast<int>(std::max<UINT>(elapse, 1)), Qt::PreciseTimer);
        if (qid == 0)
            return 0;
        // The Qt timer ID is stored under the caller's ID so KillTimer can find it.
        hwnd->timers[id] = qid;
        return id == 0 ? 1 : id;
    });
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    if (!IsWindow(hwnd))
        return FALSE;
    return OnGui<BOOL>(FALSE, [&]() -> BOOL {
        auto it = hwnd->timers.find(id);
        // An ID that was never set, or was already killed, returns FALSE.
        if (it == hwnd->timers.end())
            return FALSE;
        if (hwnd->client)
            hwnd->client->killTimer(it->second);
        hwnd->timers.erase(it);
        return TRUE;
    });
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
    if (!track || !IsWindow(track->hwndTrack))
        return FALSE;
    HWND h = track->hwndTrack;
    return OnGui<BOOL>(FALSE, [&]() -> BOOL {
        bool nc = track->dwFlags & TME_NONCLIENT;
        // TME_CANCEL only clears the tracking flag for the chosen area.
        if (track->dwFlags & TME_CANCEL) {
            (nc ? h->trackNcLeave : h->trackLeave) = false;
            return TRUE;
        }
        // A request without TME_LEAVE changes nothing and still succeeds.
        if (!(track->dwFlags & TME_LEAVE))
            return TRUE;
        (nc ? h->trackNcLeave : h->trackLeave) = true;
        // The pointer is not where the request watches: the leave notice comes at once.
        QWidget* w = nc ? h->widget.data() : h->client.data();
        bool inside = false;
        if (w && w->isVisible()) {
            QPoint local = w->mapFromGlobal(LastMousePos());
            inside = w->rect().contains(local);
            // For a frameless window the non-client area is the whole widget minus the client
            // rectangle, so a pointer over the client counts as outside it.
            if (nc && h->frameless && inside)
                inside = !ToQRect(h->clientInWindow).contains(local);
        }
        // When the pointer is already outside, the leave message is posted now and the tracking
        // flag is cleared.
        if (!inside)
            PostMessageA(h, nc ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
        if (!inside)
            (nc ? h->trackNcLeave : h->trackLeave) = false;
        return TRUE;
    });
}

BOOL GetCursorPos(LPPOINT point) {
    if (!point)
        return FALSE;
    // The last recorded mouse position is returned rather than a fresh query.
    QPoint p = LastMousePos();
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL MessageBeep(UINT type) {
    // An installed handler hears the beep in place of the speaker. Without one, only the GUI
    // thread beeps, and every path returns TRUE.
    if (qvpn::MessageBoxHandler* handler = qvpn::CurrentMessageBoxHandler()) {
        handler->Beep(type);
        return TRUE;
    }
    if (OnGuiThread())
        QApplication::beep();
    return TRUE;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    // Succeeds only when init is non-null and its size field matches the structure.
    return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

void InitCommonControls() {}
