#pragma once
// The device context of one WM_PAINT: BeginPaint when made, EndPaint when it goes.

#include "platform/framework/Dc.h"
#include "platform/framework/User.h"
#include "platform/framework/Wnd.h"

class CPaintScope {
public:
    explicit CPaintScope(CWnd* wnd) : m_hWnd(wnd->m_hWnd), m_hDC(::BeginPaint(m_hWnd, &m_ps)) {}
    ~CPaintScope() { ::EndPaint(m_hWnd, &m_ps); }
    CPaintScope(const CPaintScope&) = delete;
    CPaintScope& operator=(const CPaintScope&) = delete;

    CDC* DC() const { return CDC::FromHandle(m_hDC); }

private:
    HWND m_hWnd;
    PAINTSTRUCT m_ps{};
    HDC m_hDC;
};
