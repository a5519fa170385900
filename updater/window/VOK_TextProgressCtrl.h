#pragma once
// VOK_TextProgressCtrl: a progress bar that paints itself, a filled part and the rest in two
// colours, with a text centred over it (the window text, else the percentage) drawn twice so that
// its characters change colour exactly where the bar's edge crosses them.

#include "platform/framework/classes/ProgressCtrl.h"

namespace VOK::VOK_Control {

class VOK_TextProgressCtrl : public CProgressCtrl {
public:
    VOK_TextProgressCtrl();

    // Stores the position and repaints at once when the filled width changes by a whole pixel.
    // The old position; -1 (nothing stored) without a window. Callable from another thread.
    int SetPos(int pos);

    int m_nPos = 0;
    int m_nUpper = 100;
    int m_nLower = 0;
    CString m_strText;
    int m_nLastFilled = -1;
    COLORREF m_crBar;
    COLORREF m_crBack;
    COLORREF m_crTextOnBack;
    COLORREF m_crTextOnBar;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetText(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

} // namespace VOK::VOK_Control
