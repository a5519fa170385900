#pragma once
// VOK_CheckBoxEx: an owner-drawn check box drawn from a strip of frames (normal, mouse over,
// checked, disabled) with its caption to the right. It tells its parent of each toggle by
// posting WM_CHECKBOX_TOGGLED (wParam: its window handle, lParam: the new state 0 or 1).

#include "client/controls/VOK_MemBm.h"

#define WM_CHECKBOX_TOGGLED 0x5220

namespace VOK::VOK_Control {

class VOK_CheckBoxEx : public CButton {
public:
    VOK_CheckBoxEx() = default;
    ~VOK_CheckBoxEx() override;

    // Takes the bitmap over; FALSE, and no strip, when it cannot be loaded.
    BOOL SetBitmap(HBITMAP bitmap);

    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    int m_bHover = 0;
    int m_bChecked = 0;
    CRect m_rcCreate;
    VOK::VOK_Draw::VOK_MemBm* m_pMemBm = nullptr;
    int m_bHorizontal = 1;
    int m_nFrame = 0;
    int m_nLastFrame = 1;
    COLORREF m_crText = RGB(91, 111, 126);

protected:
    afx_msg void OnClicked();
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    afx_msg void OnKillFocus(CWnd* newWnd);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    // Its own check state, for GetCheck and assistive technology (the button's is never set).
    afx_msg LRESULT OnGetCheck(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

} // namespace VOK::VOK_Control
