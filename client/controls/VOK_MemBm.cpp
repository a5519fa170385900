/*
 * Holds a bitmap strip selected into its own memory DC, so controls can copy frames straight from
 * m_hDC. TakeStrip is the entry point: it loads the strip against the screen and, on failure,
 * makes sure the bitmap handle is released exactly once. The destructor undoes Load in reverse
 * order.
 */
#include "client/controls/VOK_MemBm.h"

namespace VOK::VOK_Draw {

VOK_MemBm::~VOK_MemBm() {
    // The previous bitmap goes back into the DC before the DC is deleted, so the strip is no
    // longer selected anywhere when DeleteObject runs.
    if (m_hDC) {
        ::SelectObject(m_hDC, m_hOldBitmap);
        ::DeleteDC(m_hDC);
    }
    if (m_hBitmap)
        ::DeleteObject(m_hBitmap);
    m_hOldBitmap = m_hBitmap = nullptr;
    m_hDC = nullptr;
    m_nWidth = m_nHeight = m_nPlanes = m_nBitsPixel = 0;
    m_bLoaded = 0;
}

BOOL VOK_MemBm::Load(CDC* dc, HBITMAP bitmap) {
    if (m_bLoaded)
        return TRUE;
    // The screen DC is only needed to create a compatible DC and is released at once. The memory
    // DC stays valid on its own.
    HDC screen = dc ? dc->GetSafeHdc() : ::GetDC(nullptr);
    HDC mem = ::CreateCompatibleDC(screen);
    if (!dc)
        ::ReleaseDC(nullptr, screen);
    if (!mem)
        return FALSE;
    if (m_hDC)
        ::DeleteDC(m_hDC);
    m_hDC = mem;
    m_hBitmap = bitmap;
    if (m_hBitmap) {
        m_hOldBitmap = static_cast<HBITMAP>(::SelectObject(m_hDC, m_hBitmap));
        BITMAP bm{};
        // If the bitmap's size cannot be read, it stays selected and owned here but Load reports
        // FALSE.
        if (::GetObjectA(m_hBitmap, sizeof(BITMAP), &bm)) {
            m_nWidth = bm.bmWidth;
            m_nHeight = bm.bmHeight;
            m_nPlanes = bm.bmPlanes;
            m_nBitsPixel = bm.bmBitsPixel;
            m_bLoaded = 1;
        }
    }
    return m_bLoaded;
}

VOK_MemBm* VOK_MemBm::TakeStrip(HBITMAP bitmap) {
    auto* strip = new VOK_MemBm;
    if (!strip->Load(nullptr, bitmap)) {
        // If the DC could not be made, the bitmap was never stored and is deleted here. Otherwise
        // the destructor of the strip deletes it.
        if (!strip->m_hBitmap && bitmap)
            ::DeleteObject(bitmap);
        delete strip;
        return nullptr;
    }
    return strip;
}

} // namespace VOK::VOK_Draw
