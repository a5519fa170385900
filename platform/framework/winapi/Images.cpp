// Bitmaps and icons from the program's resources.
#include "platform/framework/winapi/GdiInternal.h"
#include "platform/framework/winapi/Resources.h"

using namespace qvpn;

namespace {

QImage Decode(const ImageResource* r) {
    QImage image;
    if (r && r->file.data)
        image.loadFromData(r->file.data, static_cast<int>(r->file.size));
    return image;
}

} // namespace

HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name) {
    QImage image = Decode(FindBitmapResource(name));
    if (image.isNull())
        return nullptr;
    auto* b = new BitmapObj;
    b->bitsPixel = image.hasAlphaChannel() ? 32 : 24;
    b->image = image.convertToFormat(QImage::Format_RGB32);
    return static_cast<HBITMAP>(RegisterGdi(b));
}

HICON LoadIconA(HINSTANCE, LPCSTR name) {
    QImage image = Decode(FindIconResource(name));
    if (image.isNull())
        return nullptr;
    auto* i = new IconObj;
    i->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return static_cast<HICON>(RegisterGdi(i));
}

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT) {
    if (type == IMAGE_BITMAP)
        return LoadBitmapA(instance, name);
    if (type != IMAGE_ICON)
        return nullptr;
    HICON icon = LoadIconA(instance, name);
    auto* i = GdiAs<IconObj>(icon, GdiKind::Icon);
    if (i && cx > 0 && cy > 0 && i->image.size() != QSize(cx, cy))
        i->image = i->image.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return icon;
}

HICON CopyIcon(HICON icon) {
    auto* i = GdiAs<IconObj>(icon, GdiKind::Icon);
    if (!i)
        return nullptr;
    auto* copy = new IconObj;
    copy->image = i->image;
    return static_cast<HICON>(RegisterGdi(copy));
}

BOOL DestroyIcon(HICON icon) {
    if (!GdiAs<IconObj>(icon, GdiKind::Icon))
        return FALSE;
    DestroyGdi(icon);
    return TRUE;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
    auto* i = GdiAs<IconObj>(icon, GdiKind::Icon);
    if (!i || !info)
        return FALSE;
    *info = ICONINFO{TRUE, static_cast<DWORD>(i->image.width() / 2),
                     static_cast<DWORD>(i->image.height() / 2), nullptr, nullptr};
    auto* colour = new BitmapObj;
    colour->image = i->image.convertToFormat(QImage::Format_RGB32);
    info->hbmColor = static_cast<HBITMAP>(RegisterGdi(colour));
    return TRUE;
}
