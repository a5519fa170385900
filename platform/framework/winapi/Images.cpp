// Bitmaps and icons from the program's resources.
#include "platform/framework/winapi/GdiInternal.h"
#include "platform/framework/winapi/IconDecoder.h"
#include "platform/framework/winapi/Resources.h"

#include <QPixmap>

#include <string>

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

// An icon resource at a size, scaled when the file has no image of exactly that size.
QImage DecodeIconAt(const ImageResource* r, QSize size) {
    QImage image = DecodeIcon(r, size);
    if (!image.isNull() && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The double-size twin of a bitmap resource is named with "@2X" before the extension; it is taken
// only when it is exactly twice the size, so that both cover the same logical area.
QImage DecodeTwin(const ImageResource* r, QSize size) {
    if (!r || !r->name)
        return {};
    std::string name = r->name;
    size_t dot = name.rfind('.');
    name.insert(dot == std::string::npos ? name.size() : dot, "@2X");
    QImage twin = Decode(FindBitmapResource(name.c_str()));
    if (twin.size() != size * 2)
        return {};
    twin = twin.convertToFormat(QImage::Format_RGB32);
    twin.setDevicePixelRatio(2);
    return twin;
}

} // namespace

HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name) {
    const ImageResource* resource = FindBitmapResource(name);
    QImage image = Decode(resource);
    if (image.isNull())
        return nullptr;
    auto* b = new BitmapObj;
    b->bitsPixel = image.hasAlphaChannel() ? 32 : 24;
    b->image = image.convertToFormat(QImage::Format_RGB32);
    b->resource = resource;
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
    const ImageResource* resource = FindIconResource(name);
    QImage image = DecodeIconAt(resource, want);
    if (image.isNull())
        return nullptr;
    auto* i = new IconObj;
    i->image = image;
    i->resource = resource;
    return static_cast<HICON>(RegisterGdi(i));
}

HICON CopyIcon(HICON icon) {
    auto* i = GdiAs<IconObj>(icon, GdiKind::Icon);
    if (!i)
        return nullptr;
    auto* copy = new IconObj;
    copy->image = i->image;
    copy->resource = i->resource;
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

namespace qvpn {

QImage& BitmapObj::ImageFor(qreal dpr) {
    if (dpr <= 1.25)
        return image;
    if (!twinLoaded) {
        twin = DecodeTwin(resource, image.size());
        twinLoaded = true;
    }
    return twin.isNull() ? image : twin;
}

const QImage& IconObj::Twin() {
    if (!twinLoaded) {
        // A dense screen draws the icon from the file's larger image instead of blowing the small
        // one up.
        twin = DecodeIconAt(resource, image.size() * 2);
        twin.setDevicePixelRatio(2);
        twinLoaded = true;
    }
    return twin;
}

QIcon IconObj::ToQIcon() {
    QIcon icon(QPixmap::fromImage(image));
    if (!Twin().isNull()) { // a plain 2x-size image: the icon picks by pixels, not by ratio
        QImage big = Twin();
        big.setDevicePixelRatio(1);
        icon.addPixmap(QPixmap::fromImage(big));
    }
    return icon;
}

} // namespace qvpn
