/*
 * Shows a check box as a frame from a bitmap strip with its caption drawn to the right, and keeps
 * its own check and hover state. The check state is changed only by the reflected click. The click
 * posts WM_CHECKBOX_TOGGLED to the parent, and BM_GETCHECK and the accessibility state event
 * report that same state. Mouse-move, mouse-leave and focus-loss handlers set and clear m_bHover,
 * and each change invalidates the box so DrawItem picks the normal, hover, checked or disabled
 * frame.
 */
#include "client/controls/VOK_CheckBoxEx.h"

namespace VOK::VOK_Control {

using VOK::VOK_Draw::VOK_MemBm;

BEGIN_MESSAGE_MAP(VOK_CheckBoxEx, CButton)
ON_BN_CLICKED_REFLECT(&VOK_CheckBoxEx::OnClicked)
ON_WM_MOUSEMOVE()
ON_MESSAGE(WM_MOUSELEAVE, &VOK_CheckBoxEx::OnMouseLeave)
ON_WM_KILLFOCUS()
ON_WM_ERASEBKGND()
ON_MESSAGE(BM_GETCHECK, &VOK_CheckBoxEx::OnGetCheck)
END_MESSAGE_MAP()

VOK_CheckBoxEx::~VOK_CheckBoxEx() {
    delete m_pMemBm;
}

BOOL VOK_CheckBoxEx::SetBitmap(HBITMAP bitmap) {
    delete m_pMemBm;
    // Unlike the push button, the frame size is not fixed here. DrawItem works it out from
    // m_nLastFrame on each draw.
    m_pMemBm = VOK_MemBm::TakeStrip(bitmap);
    if (!m_pMemBm)
        return FALSE;
    return TRUE;
}

void VOK_CheckBoxEx::PreSubclassWindow() {
    ModifyStyle(0, BS_OWNERDRAW, 0);
    // Drawn by its owner, it is still a check box to a screen reader.
    ::SetWindowAccessibleRole(m_hWnd, ROLE_SYSTEM_CHECKBUTTON);
    if (!IsWindowEnabled())
        ShowWindow(SW_HIDE);
    CButton::PreSubclassWindow();
}

void VOK_CheckBoxEx::DrawItem(LPDRAWITEMSTRUCT dis) {
    // Checked wins over hover. The disabled frame 3 is used only when the strip claims at least
    // three frames.
    int frame = m_bChecked ? 2 : (m_bHover == 1 ? 1 : 0);
    if ((dis->itemState & ODS_DISABLED) && (m_nLastFrame == 2 || m_nLastFrame == 3))
        frame = 3;
    m_nFrame = frame;
    if (!m_pMemBm)
        return;
    // m_nLastFrame is the index of the strip's last frame. Example: a 64-pixel-wide horizontal
    // strip with m_nLastFrame 3 gives four 16-pixel frames.
    int frames = m_nLastFrame + 1;
    int frameWidth = m_bHorizontal ? m_pMemBm->m_nWidth / frames : m_pMemBm->m_nWidth;
    int frameHeight = m_bHorizontal ? m_pMemBm->m_nHeight : m_pMemBm->m_nHeight / frames;
    // A frame the strip does not hold is not drawn; only the caption is.
    if (frame <= m_nLastFrame) {
        int sx = m_bHorizontal ? frame * frameWidth : 0;
        int sy = m_bHorizontal ? 0 : frame * frameHeight;
        ::BitBlt(dis->hDC, 0, 0, frameWidth, frameHeight, m_pMemBm->m_hDC, sx, sy, SRCCOPY);
    }
    CDC* dc = CDC::FromHandle(dis->hDC);
    // The font, background mode and text colour are swapped in for the caption and put back
    // afterwards, because the DC belongs to the owner-draw call.
    HGDIOBJ oldFont = dc->SelectObject(::GetStockObject(DEFAULT_GUI_FONT));
    int oldMode = dc->SetBkMode(TRANSPARENT);
    COLORREF oldColor = dc->SetTextColor(m_crText);
    CString caption;
    GetWindowText(caption);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    // The caption starts 3 pixels right of the frame, at the top.
    dc->TextOut(frameWidth + 3, 0, caption);
    dc->SetTextColor(oldColor);
    dc->SetBkMode(oldMode);
    dc->SelectObject(oldFont);
}

void VOK_CheckBoxEx::OnClicked() {
    // This flag is the only check state. The button's own state is never touched, so OnGetCheck
    // answers from this flag.
    m_bChecked = !m_bChecked;
    CWnd* parent = GetParent();
    // Posted rather than sent, so the parent handles it after the click returns. By then the flag
    // already holds the new state.
    if (parent)
        parent->PostMessage(WM_CHECKBOX_TOGGLED, reinterpret_cast<WPARAM>(m_hWnd), m_bChecked);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    ::NotifyWinEvent(EVENT_OBJECT_STATECHANGE, m_hWnd, OBJID_CLIENT, CHILDID_SELF);
}

LRESULT VOK_CheckBoxEx::OnGetCheck(WPARAM, LPARAM) {
    return m_bChecked ? BST_CHECKED : BST_UNCHECKED;
}

void VOK_CheckBoxEx::OnMouseMove(UINT flags, CPoint point) {
    CButton::OnMouseMove(flags, point);
    CPoint screen = point;
    ClientToScreen(&screen);
    CWnd* under = WindowFromPoint(screen);
    // A drag that started elsewhere does not turn hover on. A box that is already hovered is still
    // updated.
    if ((flags & MK_LBUTTON) && m_bHover == 0)
        return;
    // WindowFromPoint checks that no other window covers the cursor, so hover is not shown through
    // an overlapping window.
    if (under && under->GetSafeHwnd() == m_hWnd) {
        if (m_bHover)
            return;
        m_bHover = 1;
        Invalidate(FALSE);
        // Leave tracking is asked for once, on entering, so that WM_MOUSELEAVE clears the hover
        // state.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        ::TrackMouseEvent(&track);
    } else if (m_bHover) {
        m_bHover = 0;
        Invalidate(FALSE);
    }
}

LRESULT VOK_CheckBoxEx::OnMouseLeave(WPARAM, LPARAM) {
    if (m_bHover) {
        m_bHover = 0;
        Invalidate(FALSE);
    }
    return 0;
}

void VOK_CheckBoxEx::OnKillFocus(CWnd* newWnd) {
    CButton::OnKillFocus(newWnd);
    if (m_bHover) {
        m_bHover = 0;
        Invalidate(FALSE);
    }
}

BOOL VOK_CheckBoxEx::OnEraseBkgnd(CDC*) {
    return FALSE;
}

} // namespace VOK::VOK_Control
