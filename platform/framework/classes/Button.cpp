/*
 * Gives push buttons, check boxes and radio buttons the "Button" class and lets owner-drawn
 * buttons paint themselves when their parent reflects WM_DRAWITEM back to them.
 */
#include "platform/framework/classes/Button.h"

BOOL CButton::Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("Button", caption, style, rect, parent, id);
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// Only WM_DRAWITEM is taken here, and it is always reported as handled.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_DRAWITEM)
        return CWnd::OnChildNotify(message, wParam, lParam, result);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    return TRUE;
}
