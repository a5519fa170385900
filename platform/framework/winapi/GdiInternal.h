#pragma once
// What the GDI handles point at, and the device-context record. Framework-internal.

#include "platform/base/String.h"
#include "platform/framework/winapi/Gdi.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QString>

#include <memory>
#include <vector>

namespace qvpn {

enum class GdiKind { Pen, Brush, Font, Bitmap, Region, Icon };

// GDI coordinates are logical; an image of ratio 2 holds two pixels per logical unit each way.
QSize LogicalSizeOf(const QImage& image);
// The pixels of an image under a logical rectangle.
QRectF PixelRect(const QImage& image, const QRect& logical);
// An empty image of a logical size at a ratio.
QImage NewImage(QSize logical, qreal dpr, QImage::Format format);
// The ratio of a DC compatible with the screen: the densest screen's.
qreal ScreenDpr();

struct GdiObj {
    explicit GdiObj(GdiKind k) : kind(k) {}
    virtual ~GdiObj() = default;
    GdiKind kind;
    bool stock = false;
};
struct PenObj : GdiObj {
    PenObj() : GdiObj(GdiKind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};
struct BrushObj : GdiObj {
    BrushObj() : GdiObj(GdiKind::Brush) {}
    COLORREF color = 0;
    bool hollow = false;
};
struct FontObj : GdiObj {
    FontObj() : GdiObj(GdiKind::Font) {}
    LOGFONTA lf{};
    QFont font;
};
// A bitmap's pixels may be denser than its logical size (QImage::devicePixelRatio); a bitmap from
// the resources also has its double-size artwork, which a DC of ratio 2 draws from instead. The
// twin is decoded when first drawn from, so screens of ratio 1 never pay for it.
struct ImageResource;
struct BitmapObj : GdiObj {
    BitmapObj() : GdiObj(GdiKind::Bitmap) {}
    QImage image;
    const ImageResource* resource = nullptr; // where the twin comes from
    int bitsPixel = 32;
    HDC selectedIn = nullptr;
    QImage& ImageFor(qreal dpr);
    QSize LogicalSize() const { return LogicalSizeOf(image); }

private:
    QImage twin;
    bool twinLoaded = false;
};
struct RegionObj : GdiObj {
    RegionObj() : GdiObj(GdiKind::Region) {}
    QRegion region;
};
struct IconObj : GdiObj {
    IconObj() : GdiObj(GdiKind::Icon) {}
    QImage image;
    const ImageResource* resource = nullptr; // where the twice-size image comes from
    // The icon decoded at twice its size (ratio 2) for a dense DC, or a null image; decoded once.
    const QImage& Twin();
    // Both sizes, for the window system to pick from (title bars, task bars).
    QIcon ToQIcon();

private:
    QImage twin;
    bool twinLoaded = false;
};

// Handles are registered so that a stale or foreign handle is refused, never dereferenced.
void* RegisterGdi(GdiObj* object);
GdiObj* LookupGdi(const void* handle);
template <class T>
T* GdiAs(const void* handle, GdiKind kind) {
    GdiObj* o = LookupGdi(handle);
    return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
// Removes and deletes the object (also used when the window system takes a region over).
void DestroyGdi(const void* handle);
// The layer above keeps objects for handles (a CDC for an HDC, a CPen for an HPEN); it installs
// one watcher, called with each GDI object and DC as it goes, to drop them.
using HandleGoneFn = void (*)(const void* handle);
void WatchHandlesGone(HandleGoneFn watcher);
void HandleGone(const void* handle);

QColor ToQColor(COLORREF color);
COLORREF FromQColor(const QColor& color);
QString ToQString(LPCSTR cp949, int length = -1);
CString FromQString(const QString& text);
// A control's text as shown: "&x" becomes "x", "&&" one "&", a lone trailing "&" goes.
QString StripPrefix(const QString& text);
QRect ToQRect(const RECT& r);
RECT FromQRect(const QRect& r);

// The Qt font for a LOGFONT: height sign rule, weight, style flags, quality and face mapping.
QFont MakeQFont(const LOGFONTA& lf);
// The installed family that stands in for a Windows face name (UTF-8).
QString MapFaceName(const QString& face);
// The reference desktop's logical resolution.
constexpr int kLogPixels = 96;

struct SavedDc {
    HGDIOBJ pen, brush, font, bitmap;
    COLORREF text, bk;
    int bkMode;
    QRegion clip;
    bool hasClip;
    POINT windowOrg, viewportOrg;
};

} // namespace qvpn

// A device context: a QPainter on a widget (during its paint), on a window's surface image or
// on the bitmap selected into a memory DC.
struct HDC__ {
    enum Kind { Memory, Paint, Window, Client, Info };
    Kind kind = Info;
    HWND hwnd = nullptr;
    QPaintDevice* device = nullptr;
    QImage* image = nullptr;
    QPainter* painter = nullptr;
    bool ownsPainter = false;
    std::unique_ptr<QImage> surface;
    QSize size{1, 1}; // logical
    qreal dpr = 1;    // device pixels per logical unit of what the DC draws on
    QRegion baseClip; // the update region of a paint DC
    bool hasBaseClip = false;
    QRegion clip; // device units
    bool hasClip = false;
    HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr, bitmap = nullptr;
    HGDIOBJ defaultBitmap = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT textAlign = 0;
    POINT windowOrg{0, 0};
    POINT viewportOrg{0, 0};
    POINT penPos{0, 0};
    std::vector<qvpn::SavedDc> saves;
};

namespace qvpn {
// A DC record on a device; `painter` may be borrowed (a paint event's).
HDC NewDc(HDC__::Kind kind);
void FreeDc(HDC dc);
bool IsDc(HDC dc);
// The painter to draw with, set up with the DC's clip; nullptr when the DC cannot draw.
QPainter* DcPainter(HDC dc);
void EndDcPainter(HDC dc);
QPoint ToDevice(HDC dc, int x, int y);
QRect ToDevice(HDC dc, const RECT& r);
// The image behind a DC (memory bitmap or surface), or nullptr.
QImage* DcImage(HDC dc);
QFont DcFont(HDC dc);
} // namespace qvpn
