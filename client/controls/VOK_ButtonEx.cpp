/*
 * Shows a push button as one frame cut from a bitmap strip and resizes the window to that frame.
 * SetBitmap loads the strip and works out the frame size from m_nFrameKind and m_bHorizontal, so
 * both must be set before it. Each DrawItem then picks a frame from the button's state, copies it,
 * opaque or with a key colour, and records the frame in m_nFrame. The strip belongs to the button
 * from SetBitmap until it is replaced or the button is destroyed.
 */
#include "client/controls/VOK_ButtonEx.h"

namespace VOK::VOK_Control {

using VOK::VOK_Draw::VOK_MemBm;

BEGIN_MESSAGE_MAP(VOK_ButtonEx, CButton)
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_SIZE()
END_MESSAGE_MAP()

VOK_ButtonEx::~VOK_ButtonEx() {
    delete m_pMemBm;
}

// Kind 0 has two frames (normal, pressed), kinds 1 and 2 have three, and every other value has
// four.
int VOK_ButtonEx::FrameCount(int kind) {
    switch (kind) {
    case 0:
        return 2;
    case 1:
    case 2:
        return 3;
    default:
        return 4;
    }
}

// The old strip is deleted before the new one is loaded. Example: a horizontal 120x30 strip of
// kind 1 gives 3 frames of 40x30.
BOOL VOK_ButtonEx::SetBitmap(HBITMAP bitmap) {
    delete m_pMemBm;
    m_pMemBm = VOK_MemBm::TakeStrip(bitmap);
    if (!m_pMemBm)
        return FALSE;
    int frames = FrameCount(m_nFrameKind);
    if (m_bHorizontal) {
        m_nFrameWidth = m_pMemBm->m_nWidth / frames;
        m_nFrameHeight = m_pMemBm->m_nHeight;
    } else {
        m_nFrameWidth = m_pMemBm->m_nWidth;
        m_nFrameHeight = m_pMemBm->m_nHeight / frames;
    }
    return TRUE;
}

void VOK_ButtonEx::PreSubclassWindow() {
    // Without BS_OWNERDRAW the system never sends DrawItem. A button that is disabled when
    // subclassed is also hidden.
    ModifyStyle(0, BS_OWNERDRAW, 0);
    if (!IsWindowEnabled())
        ShowWindow(SW_HIDE);
    CButton::PreSubclassWindow();
}

void VOK_ButtonEx::DrawItem(LPDRAWITEMSTRUCT dis) {
    int frames = FrameCount(m_nFrameKind);
    int frame = 0;
    // The disabled state always takes the last frame. Kinds 0 and 1 show frame 1 while pressed.
    // Higher kinds show frame 2 while m_bOn is set.
    if (dis->itemState & ODS_DISABLED)
        frame = frames - 1;
    else if (m_nFrameKind <= 1)
        frame = (dis->itemState & ODS_SELECTED) ? 1 : 0;
    else
        frame = m_bOn ? 2 : 0;
    m_nFrame = frame;
    if (!m_pMemBm)
        return;
    // Example: frame 2 of a horizontal strip with 40-pixel frames starts at sx = 80.
    int sx = m_bHorizontal ? frame * m_nFrameWidth : 0;
    int sy = m_bHorizontal ? 0 : frame * m_nFrameHeight;
    // Only a value of exactly 1 draws with the key colour m_crTransparent left out.
    if (m_bTransparent == 1)
        ::TransparentBlt(dis->hDC, 0, 0, m_nFrameWidth, m_nFrameHeight, m_pMemBm->m_hDC, sx, sy,
                         m_nFrameWidth, m_nFrameHeight, m_crTransparent);
    else
        ::BitBlt(dis->hDC, 0, 0, m_nFrameWidth, m_nFrameHeight, m_pMemBm->m_hDC, sx, sy, SRCCOPY);
    // Each draw sizes the window to one frame and keeps its position and z-order.
    SetWindowPos(nullptr, 0, 0, m_nFrameWidth, m_nFrameHeight, SWP_NOMOVE | SWP_NOZORDER);
}

// Returning FALSE without painting leaves the background alone, so the frame drawn by DrawItem is
// the only thing painted.
BOOL VOK_ButtonEx::OnEraseBkgnd(CDC*) {
    return FALSE;
}

void VOK_ButtonEx::OnLButtonDown(UINT flags, CPoint point) {
    // Marks the button for repainting before the base class handles the press, so the pressed
    // frame gets drawn.
    Invalidate(FALSE);
    CButton::OnLButtonDown(flags, point);
}

void VOK_ButtonEx::OnMouseMove(UINT flags, CPoint point) {
    CButton::OnMouseMove(flags, point);
}

void VOK_ButtonEx::OnSize(UINT type, int cx, int cy) {
    CButton::OnSize(type, cx, cy);
}

} // namespace VOK::VOK_Control
