/*
 * Implements the buffered context. The constructor builds an off-screen copy of the caller's clip
 * box, and the destructor copies it back in one BitBlt. When printing, both only borrow the
 * target's own handles.
 */
#include "updater/window/MemDC.h"

#include "platform/framework/winapi/Gdi.h"

namespace VOK::VOK_Draw {

CMemDC::CMemDC(CDC* pDC) : m_pDC(pDC), m_bMemDC(!pDC->IsPrinting()) {
    if (m_bMemDC) {
        pDC->GetClipBox(&m_rect);
        CreateCompatibleDC(pDC);
        m_bitmap.CreateCompatibleBitmap(pDC, m_rect.Width(), m_rect.Height());
        m_pOldBitmap = SelectObject(&m_bitmap);
        // Shifts the memory context so that drawing in the caller's coordinates lands at the
        // bitmap's top-left corner.
        SetWindowOrg(m_rect.left, m_rect.top);
    } else {
        m_hDC = pDC->m_hDC;
        m_hAttribDC = pDC->m_hAttribDC;
    }
}

CMemDC::~CMemDC() {
    if (m_bMemDC) {
        m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top,
                      SRCCOPY);
        SelectObject(m_pOldBitmap);
    } else {
        // The handles are the real context's: let go of them without releasing them.
        m_hDC = nullptr;
        m_hAttribDC = nullptr;
    }
}

} // namespace VOK::VOK_Draw
