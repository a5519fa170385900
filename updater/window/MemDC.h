#pragma once
// CMemDC: stands in for a device context while painting, drawing into a memory bitmap of the area
// to paint that is copied to the real context in one block when it goes, so nothing flickers.

#include "platform/framework/classes/Dc.h"
#include "platform/framework/classes/GdiObjects.h"
#include "platform/framework/winapi/Types.h"

namespace VOK::VOK_Draw {

class CMemDC : public CDC {
public:
    explicit CMemDC(CDC* pDC);
    ~CMemDC() override;

    CMemDC* operator->() { return this; }
    operator CMemDC*() { return this; }

private:
    CBitmap m_bitmap;
    CBitmap* m_pOldBitmap = nullptr;
    CDC* m_pDC;
    CRect m_rect;
    BOOL m_bMemDC;
};

} // namespace VOK::VOK_Draw
