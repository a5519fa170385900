#pragma once
// VOK_ButtonEx: an owner-drawn push button drawn entirely from a strip of frames, one frame per
// state, taking the size of one frame.

#include "client/controls/VOK_MemBm.h"

namespace VOK::VOK_Control {

class VOK_ButtonEx : public CButton {
public:
    VOK_ButtonEx() = default;
    ~VOK_ButtonEx() override;

    // Takes the bitmap over and fixes the frame size from m_nFrameKind and m_bHorizontal, which
    // the owner sets first. FALSE, and no strip, when it cannot be loaded.
    BOOL SetBitmap(HBITMAP bitmap);
    // The number of frames of a kind (0..3).
    static int FrameCount(int kind);

    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    COLORREF m_crTransparent = RGB(255, 0, 255);
    int m_bTransparent = 0;
    int m_bOn = 0;
    int m_nFrameWidth = 0;
    int m_nFrameHeight = 0;
    VOK::VOK_Draw::VOK_MemBm* m_pMemBm = nullptr;
    int m_bHorizontal = 0;
    int m_nFrame = 0;
    int m_nFrameKind = 0;

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnSize(UINT type, int cx, int cy);

    DECLARE_MESSAGE_MAP()
};

} // namespace VOK::VOK_Control
