#pragma once
// CFocusEditCtrl: an edit that turns light blue while it has the keyboard focus (unless it is
// read-only or disabled) and pastes clipboard text through its own undoable paste.

#include "platform/framework/Afx.h"

class CFocusEditCtrl : public CEdit {
public:
    CFocusEditCtrl();

    static constexpr COLORREF kFocusBack = RGB(117, 210, 255);
    static constexpr COLORREF kFocusText = RGB(0, 0, 0);

    CBrush m_brFocus;

protected:
    // Focused, writable and enabled: the look of the focus applies.
    bool ShowsFocus() const;

    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg BOOL OnFocusChange();
    afx_msg LRESULT OnPaste(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};
