#pragma once
// The object that a window record hands its messages to: subclassing attaches one (a CWnd of the
// class layer) to a record, which calls it and never knows its class.

#include "platform/framework/winapi/WinUser.h"

namespace qvpn {

class WindowObject {
public:
    virtual ~WindowObject() = default;

    // Every message dispatched to the window.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // A queued message (keys, mouse, timers) before it is dispatched; TRUE eats it.
    virtual BOOL PreTranslateMessage(MSG* msg) = 0;
    // TRUE when the object computes and paints the non-client area itself, so that its top-level
    // window gets no frame from the window system.
    virtual bool DrawsOwnFrame() const = 0;
    // The record the object stands for (nullptr once it is gone).
    virtual void SetHandle(HWND hwnd) = 0;
    // The window's widgets exist; WM_CREATE comes next.
    virtual void PreSubclassWindow() = 0;
    // The record is gone, after WM_NCDESTROY; the handle has already been dropped.
    virtual void WindowDestroyed() = 0;
};

} // namespace qvpn
