#pragma once
// CSkinDlg: the main window's dialog base with a skinned frame of its own: a bitmap caption with
// the icon and title, bitmap borders, minimize and close buttons with normal, over and down
// images, two rounded top corners and a near-white client area.

#include "client/controls/SkinInfo.h"

class CSkinDlg : public CDialog {
public:
    // Template 102, no parent; nothing is loaded until the window is created.
    CSkinDlg();
    ~CSkinDlg() override;

    // Paints the whole non-client area from the current state, off-screen and in one copy.
    void DrawFrame();
    void LoadSkin(const _SKIN_SETTINGS& settings);
    void ReleaseSkin();

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnOK() override;
    void OnCancel() override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnNcPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg BOOL OnNcActivate(BOOL active);
    afx_msg void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    // Tells assistive technology where the caption buttons are and which one is held down.
    afx_msg LRESULT OnGetTitleBarInfoEx(WPARAM wParam, LPARAM lParam);

    // The caption buttons' rectangles in screen coordinates.
    void GetCaptionButtonRects(CRect& close, CRect& minimize) const;
    HBITMAP SkinBitmap(int index) const { return m_skin.bitmap[index].hBitmap; }
    int SkinWidth(int index) const { return m_skin.bitmap[index].bm.bmWidth; }
    int SkinHeight(int index) const { return m_skin.bitmap[index].bm.bmHeight; }

    int m_bTrackingLeave = 0;
    CRgn m_rgnWindow;
    int m_nPressed = 0;
    int m_nCaptionRightWidth;
    CBrush m_brCtl;
    HICON m_hCaptionIcon = nullptr;
    COLORREF m_crCaptionText = 0;
    HBITMAP m_hMinImage = nullptr;
    HBITMAP m_hCloseImage = nullptr;
    _SKIN_INFO m_skin;

    DECLARE_MESSAGE_MAP()
};
