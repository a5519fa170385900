#pragma once
// BeginPaint and EndPaint around the WM_PAINT of a self-painted control, with its client area.

#include "platform/framework/winapi/User.h"

namespace qvpn {

class PaintScope {
public:
    explicit PaintScope(HWND hwnd) : m_hwnd(hwnd), dc(BeginPaint(hwnd, &m_ps)) {
        if (dc)
            GetClientRect(hwnd, &client);
    }
    ~PaintScope() {
        if (dc)
            EndPaint(m_hwnd, &m_ps);
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

private:
    HWND m_hwnd;
    PAINTSTRUCT m_ps{};

public:
    HDC dc; // nullptr when there is nothing to paint on
    RECT client{0, 0, 0, 0};
};

} // namespace qvpn
