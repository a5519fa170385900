// Bitmaps and icons from the program's resources.
#include "platform/framework/winapi/GdiInternal.h"
#include "platform/framework/winapi/IconDecoder.h"
#include "platform/framework/winapi/Resources.h"

using namespace qvpn;

namespace {

QImage Decode(const ImageResource* r) {
    QImage image;
    if (r && r->file.data)
        image.loadFromData(r->file.data, static_cast<int>(r->file.size));
    return image;
}

// An icon file holds several sizes; any other image is taken as it is.
QImage DecodeIcon(const ImageResource* r, QSize want) {
    if (!r || !r->file.data)
        return {};
    const unsigned char* d = r->file.data;
    if (r->file.size >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0)
        return IconDecoder(d, r->file.size).Decode(want);
    return Decode(r);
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

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    return static_cast<HICON>(LoadImageA(instance, name, IMAGE_ICON, 0, 0, 0));
}

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT) {
    if (type == IMAGE_BITMAP)
        return LoadBitmapA(instance, name);
    if (type != IMAGE_ICON)
        return nullptr;
    QSize want(cx > 0 ? cx : GetSystemMetrics(SM_CXICON), cy > 0 ? cy : GetSystemMetrics(SM_CYICON));
    QImage image = DecodeIcon(FindIconResource(name), want);
    if (image.isNull())
        return nullptr;
    if (image.size() != want)
        image = image.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    auto* i = new IconObj;
    i->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return static_cast<HICON>(RegisterGdi(i));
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
