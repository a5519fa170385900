#pragma once
// VOK_MemBm: a bitmap strip kept selected in a memory DC of its own, so that drawing one frame
// of it is a single block copy.

#include "platform/framework/Afx.h"

namespace VOK::VOK_Draw {

class VOK_MemBm {
public:
    VOK_MemBm() = default;
    VOK_MemBm(const VOK_MemBm&) = delete;
    VOK_MemBm& operator=(const VOK_MemBm&) = delete;
    // Puts the DC's previous bitmap back and deletes the DC and the strip.
    virtual ~VOK_MemBm();

    // Takes the bitmap over and selects it into a memory DC compatible with `dc` (the screen's
    // when null). A strip already loaded stays; TRUE then too.
    BOOL Load(CDC* dc, HBITMAP bitmap);
    // A new strip of the bitmap for a control, compatible with the screen; null, with the bitmap
    // deleted (it is ours either way), when it cannot be used.
    static VOK_MemBm* TakeStrip(HBITMAP bitmap);

    HBITMAP m_hOldBitmap = nullptr;
    HBITMAP m_hBitmap = nullptr;
    HDC m_hDC = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nPlanes = 0;
    int m_nBitsPixel = 0;
    BYTE m_bLoaded = 0;
};

} // namespace VOK::VOK_Draw
