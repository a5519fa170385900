// Device-context records: selection of objects, state, origins and clipping.
#include "platform/framework/winapi/GdiInternal.h"
#include "platform/framework/winapi/HandleSet.h"

namespace qvpn {
namespace {

// Registry of live device contexts; IsDc checks it, so the public calls reject handles that were
// freed or never issued.
HandleSet<HDC>& LiveDcs() {
    static HandleSet<HDC> live;
    return live;
}

} // namespace

// New contexts start with the stock black pen, white brush and system font. A memory context also
// gets its own 1x1 black stock bitmap, marked as selected in this dc, so it has an image to draw
// on until a real bitmap is selected.
HDC NewDc(HDC__::Kind kind) {
    HDC dc = new HDC__;
    dc->kind = kind;
    dc->pen = GetStockObject(BLACK_PEN);
    dc->brush = GetStockObject(WHITE_BRUSH);
    dc->font = GetStockObject(SYSTEM_FONT);
    if (kind == HDC__::Memory) {
        auto* b = new BitmapObj;
        b->image = QImage(1, 1, QImage::Format_RGB32);
        b->image.fill(Qt::black);
        b->bitsPixel = 1;
        b->stock = true;
        b->selectedIn = dc;
        dc->defaultBitmap = RegisterGdi(b);
        dc->bitmap = dc->defaultBitmap;
        dc->image = &b->image;
        dc->size = b->image.size();
    }
    LiveDcs().Add(dc);
    return dc;
}

bool IsDc(HDC dc) {
    return LiveDcs().Contains(dc);
}

void EndDcPainter(HDC dc) {
    // Only a painter created here is ended and deleted; a painter the dc does not own is just
    // dropped.
    if (dc->painter && dc->ownsPainter) {
        dc->painter->end();
        delete dc->painter;
    }
    dc->painter = nullptr;
    dc->ownsPainter = false;
}

void FreeDc(HDC dc) {
    // Remove fails on unknown or already freed handles, which makes a second FreeDc do nothing.
    if (!LiveDcs().Remove(dc))
        return;
    EndDcPainter(dc);
    // Releasing the selected bitmap lets another memory dc select it, while the default bitmap is
    // destroyed along with the dc.
    if (auto* b = GdiAs<BitmapObj>(dc->bitmap, GdiKind::Bitmap))
        b->selectedIn = nullptr;
    if (dc->defaultBitmap)
        DestroyGdi(dc->defaultBitmap);
    HandleGone(dc);
    delete dc;
}

QImage* DcImage(HDC dc) {
    if (!IsDc(dc))
        return nullptr;
    // A selected bitmap's image takes precedence; otherwise the dc's own surface is used, which
    // may be null.
    return dc->image ? dc->image : dc->surface.get();
}

QPainter* DcPainter(HDC dc) {
    if (!IsDc(dc))
        return nullptr;
    // The painter is created once and reused, and clip, composition mode and render hints are
    // applied again on each call so it follows the dc's current clip.
    if (!dc->painter) {
        QPaintDevice* device = DcImage(dc);
        if (!device)
            return nullptr;
        dc->painter = new QPainter(device);
        dc->ownsPainter = true;
    }
    if (dc->hasClip)
        dc->painter->setClipRegion(dc->clip);
    else
        dc->painter->setClipping(false);
    dc->painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    dc->painter->setRenderHint(QPainter::Antialiasing, false);
    dc->painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    return dc->painter;
}

QPoint ToDevice(HDC dc, int x, int y) {
    // Logical to device means subtracting the window origin and adding the viewport origin: with
    // windowOrg (10,0) and viewportOrg (5,5), the point (20,20) maps to (15,25).
    return QPoint(x - dc->windowOrg.x + dc->viewportOrg.x, y - dc->windowOrg.y + dc->viewportOrg.y);
}

QRect ToDevice(HDC dc, const RECT& r) {
    QPoint tl = ToDevice(dc, r.left, r.top);
    // Only the corner moves; width and height are kept because no scaling is applied.
    return QRect(tl.x(), tl.y(), r.right - r.left, r.bottom - r.top);
}

QFont DcFont(HDC dc) {
    if (auto* f = GdiAs<FontObj>(dc->font, GdiKind::Font))
        return f->font;
    // A handle that is not a live font falls back to the stock system font.
    return static_cast<FontObj*>(LookupGdi(GetStockObject(SYSTEM_FONT)))->font;
}

} // namespace qvpn

using namespace qvpn;

HDC CreateCompatibleDC(HDC dc) {
    // The new memory dc takes the device pixel ratio of the given dc, or the screen's when dc is
    // not a live context.
    qreal dpr = IsDc(dc) ? dc->dpr : ScreenDpr();
    HDC mem = NewDc(HDC__::Memory);
    mem->dpr = dpr;
    return mem;
}

BOOL DeleteDC(HDC dc) {
    if (!IsDc(dc))
        return FALSE;
    FreeDc(dc);
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!IsDc(dc))
        return nullptr;
    GdiObj* o = LookupGdi(object);
    if (!o)
        return nullptr;
    HGDIOBJ old = nullptr;
    switch (o->kind) {
    case GdiKind::Pen:
        old = dc->pen;
        dc->pen = object;
        break;
    case GdiKind::Brush:
        old = dc->brush;
        dc->brush = object;
        break;
    case GdiKind::Font:
        old = dc->font;
        dc->font = object;
        break;
    case GdiKind::Bitmap: {
        auto* b = static_cast<BitmapObj*>(o);
        // Bitmaps go only into memory dcs, and a bitmap can be selected into one dc at a time;
        // selecting it again into the same dc is allowed.
        if (dc->kind != HDC__::Memory || (b->selectedIn && b->selectedIn != dc))
            return nullptr;
        // The old painter targets the previous image, so it is ended before the image pointer
        // changes.
        EndDcPainter(dc);
        old = dc->bitmap;
        if (auto* prev = GdiAs<BitmapObj>(old, GdiKind::Bitmap))
            prev->selectedIn = nullptr;
        b->selectedIn = dc;
        dc->bitmap = object;
        dc->image = &b->ImageFor(dc->dpr);
        dc->size = b->LogicalSize();
        break;
    }
    case GdiKind::Region:
        // A region is not kept as a selection; it becomes the clip, and the region type comes back
        // in the handle's place.
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(dc, static_cast<HRGN>(object))));
    case GdiKind::Icon:
        return nullptr;
    }
    return old;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    if (!IsDc(dc))
        return nullptr;
    switch (type) {
    case 1:
        return dc->pen;
    case 2:
        return dc->brush;
    case 6:
        return dc->font;
    case 7:
        return dc->bitmap;
    default:
        return nullptr;
    }
}

int SaveDC(HDC dc) {
    if (!IsDc(dc))
        return 0;
    dc->saves.push_back(SavedDc{dc->pen, dc->brush, dc->font, dc->bitmap, dc->textColor, dc->bkColor,
                                dc->bkMode, dc->clip, dc->hasClip, dc->windowOrg, dc->viewportOrg});
    return static_cast<int>(dc->saves.size());
}

BOOL RestoreDC(HDC dc, int saved) {
    if (!IsDc(dc) || dc->saves.empty())
        return FALSE;
    int count = static_cast<int>(dc->saves.size());
    // Positive values are 1-based save levels, and negative ones count back from the newest: with
    // 3 saves, -1 restores the third and 2 the second. The chosen state and every state saved
    // after it are discarded.
    int index = saved < 0 ? count + saved : saved - 1;
    if (index < 0 || index >= count)
        return FALSE;
    SavedDc s = dc->saves[static_cast<size_t>(index)];
    dc->saves.resize(static_cast<size_t>(index));
    dc->pen = s.pen;
    dc->brush = s.brush;
    dc->font = s.font;
    // The bitmap is reselected through SelectObject, and only if it still exists, so selectedIn
    // and the image pointer stay in step.
    if (s.bitmap != dc->bitmap && LookupGdi(s.bitmap))
        SelectObject(dc, s.bitmap);
    dc->textColor = s.text;
    dc->bkColor = s.bk;
    dc->bkMode = s.bkMode;
    dc->clip = s.clip;
    dc->hasClip = s.hasClip;
    dc->windowOrg = s.windowOrg;
    dc->viewportOrg = s.viewportOrg;
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return kLogPixels;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZRES:
        return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES:
        return GetSystemMetrics(SM_CYSCREEN);
    default:
        return 0;
    }
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    if (!IsDc(dc))
        return CLR_INVALID;
    COLORREF old = dc->textColor;
    // The top byte is dropped, so only the RGB part is stored.
    dc->textColor = color & 0xFFFFFF;
    return old;
}

COLORREF GetTextColor(HDC dc) {
    return IsDc(dc) ? dc->textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    if (!IsDc(dc))
        return CLR_INVALID;
    COLORREF old = dc->bkColor;
    dc->bkColor = color & 0xFFFFFF;
    return old;
}

COLORREF GetBkColor(HDC dc) {
    return IsDc(dc) ? dc->bkColor : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
    // Modes other than TRANSPARENT and OPAQUE are refused, and the dc is left unchanged.
    if (!IsDc(dc) || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

UINT SetTextAlign(HDC dc, UINT flags) {
    if (!IsDc(dc))
        return 0xFFFFFFFFu;
    UINT old = dc->textAlign;
    dc->textAlign = flags;
    return old;
}

UINT GetTextAlign(HDC dc) {
    return IsDc(dc) ? dc->textAlign : 0xFFFFFFFFu;
}

int GetBkMode(HDC dc) {
    return IsDc(dc) ? dc->bkMode : 0;
}

BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old) {
    if (!IsDc(dc))
        return FALSE;
    if (old)
        *old = dc->windowOrg;
    dc->windowOrg = POINT{x, y};
    return TRUE;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old) {
    if (!IsDc(dc))
        return FALSE;
    if (old)
        *old = dc->viewportOrg;
    dc->viewportOrg = POINT{x, y};
    return TRUE;
}

BOOL GetWindowOrgEx(HDC dc, LPPOINT out) {
    if (!IsDc(dc) || !out)
        return FALSE;
    *out = dc->windowOrg;
    return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, LPPOINT out) {
    if (!IsDc(dc) || !out)
        return FALSE;
    *out = dc->viewportOrg;
    return TRUE;
}

static QRegion FullArea(HDC dc) {
    // The unclipped area is the base clip when one is set, else the whole dc size starting at the
    // device origin.
    return dc->hasBaseClip ? dc->baseClip : QRegion(0, 0, dc->size.width(), dc->size.height());
}

static int ClipType(HDC dc) {
    QRegion r = dc->hasClip ? dc->clip : FullArea(dc);
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    if (!IsDc(dc))
        return RGNERROR;
    QRegion r(ToDevice(dc, RECT{left, top, right, bottom}));
    // Without a clip, the rectangle is intersected with the full area, so the new clip never
    // extends past the surface.
    dc->clip = dc->hasClip ? dc->clip.intersected(r) : FullArea(dc).intersected(r);
    dc->hasClip = true;
    return ClipType(dc);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    if (!IsDc(dc))
        return RGNERROR;
    QRegion r(ToDevice(dc, RECT{left, top, right, bottom}));
    dc->clip = (dc->hasClip ? dc->clip : FullArea(dc)).subtracted(r);
    dc->hasClip = true;
    return ClipType(dc);
}

int SelectClipRgn(HDC dc, HRGN rgn) {
    return ExtSelectClipRgn(dc, rgn, RGN_COPY);
}

int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode) {
    if (!IsDc(dc))
        return RGNERROR;
    auto* r = GdiAs<RegionObj>(rgn, GdiKind::Region);
    // A null or non-region handle removes the clip under RGN_COPY, and any other mode fails.
    if (!r) {
        if (mode != RGN_COPY)
            return RGNERROR;
        dc->hasClip = false;
        dc->clip = QRegion();
        return ClipType(dc);
    }
    // The region is in device units, as Windows keeps clip regions.
    QRegion current = dc->hasClip ? dc->clip : FullArea(dc);
    switch (mode) {
    case RGN_AND:
        dc->clip = current.intersected(r->region);
        break;
    case RGN_OR:
        dc->clip = current.united(r->region);
        break;
    case RGN_DIFF:
        dc->clip = current.subtracted(r->region);
        break;
    case RGN_XOR:
        dc->clip = current.xored(r->region);
        break;
    // RGN_COPY and unknown modes replace the clip with the region itself.
    default:
        dc->clip = r->region;
        break;
    }
    dc->hasClip = true;
    return ClipType(dc);
}

int GetClipBox(HDC dc, LPRECT box) {
    if (!IsDc(dc) || !box)
        return RGNERROR;
    // The box is limited to the full area and converted back to logical units by undoing the
    // origin offset: with viewportOrg (5,5) and windowOrg (0,0), a device box at (5,5) comes back
    // at (0,0).
    QRegion r = dc->hasClip ? dc->clip.intersected(FullArea(dc)) : FullArea(dc);
    QRect b = r.boundingRect();
    QPoint off(dc->viewportOrg.x - dc->windowOrg.x, dc->viewportOrg.y - dc->windowOrg.y);
    *box = r.isEmpty() ? RECT{0, 0, 0, 0} : FromQRect(b.translated(-off));
    return ClipType(dc);
}

int GetClipRgn(HDC dc, HRGN rgn) {
    auto* r = GdiAs<RegionObj>(rgn, GdiKind::Region);
    if (!IsDc(dc) || !r)
        return -1;
    // With no clip it returns 0 and leaves rgn untouched; otherwise it copies the clip and returns
    // 1.
    if (!dc->hasClip)
        return 0;
    r->region = dc->clip;
    return 1;
}
