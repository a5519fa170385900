#pragma once
// VOK_Bitmap: the holder an owner loads a bitmap resource into before handing it to an image
// control; once handed over (Detach), the control owns the handle.

#include "platform/framework/Afx.h"

namespace VOK::VOK_Control {

class VOK_Bitmap : public CBitmap {
public:
    VOK_Bitmap() = default;
    explicit VOK_Bitmap(COLORREF transparent) : m_crTransparent(transparent) {}

    COLORREF GetTransparentColor() const { return m_crTransparent; }
    void SetTransparentColor(COLORREF color) { m_crTransparent = color; }

private:
    COLORREF m_crTransparent = RGB(255, 0, 255);
};

} // namespace VOK::VOK_Control
