/*
 * Makes GDI objects heap objects whose addresses are their handles. A set of live addresses lets
 * every lookup reject a stale or foreign handle before casting, and destruction informs an
 * optional watcher. Conversion helpers translate colours, rects, CP949 strings and pixel-ratio
 * images between GDI and Qt, and build QFonts from LOGFONTs with cached face mapping. The
 * Win32-style entry points create brushes, pens, fonts, bitmaps and regions, hand out lazily built
 * stock and system-colour objects that DeleteObject refuses, combine regions, and report fixed
 * system colours and metrics.
 */
#include "platform/framework/winapi/GdiInternal.h"
#include "platform/framework/winapi/HandleSet.h"
#include "platform/framework/winapi/Resources.h"

#include "platform/base/CodePage.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QtMath>

#include <atomic>
#include <cstring>
#include <mutex>

namespace qvpn {
namespace {

HandleSet<const void*>& Live() {
    // Built on first use, so registration works from any static initialiser that runs later.
    static HandleSet<const void*> live;
    return live;
}

// Atomic so the watcher can be set and read without a lock.
std::atomic<HandleGoneFn> g_handleGone{nullptr};

} // namespace

void WatchHandlesGone(HandleGoneFn watcher) {
    g_handleGone = watcher;
}

void HandleGone(const void* handle) {
    if (HandleGoneFn watcher = g_handleGone.load())
        watcher(handle);
}

// The object's address becomes its handle. Adding it to the live set is what lets LookupGdi accept
// it.
void* RegisterGdi(GdiObj* object) {
    Live().Add(object);
    return object;
}

GdiObj* LookupGdi(const void* handle) {
    // The cast happens only after the membership check, so a freed or never-registered pointer
    // gives null instead of being used.
    if (!Live().Contains(handle))
        return nullptr;
    return static_cast<GdiObj*>(const_cast<void*>(handle));
}

void DestroyGdi(const void* handle) {
    // Removing first makes a second DestroyGdi on the same handle a no-op.
    if (!Live().Remove(handle))
        return;
    // The watcher runs while the object still exists but is no longer live, so lookups already
    // fail.
    HandleGone(handle);
    delete static_cast<GdiObj*>(const_cast<void*>(handle));
}

QSize LogicalSizeOf(const QImage& image) {
    qreal dpr = image.devicePixelRatio();
    // Rounded logical size: 300x150 at ratio 2 gives 150x75.
    return QSize(qRound(image.width() / dpr), qRound(image.height() / dpr));
}

QRectF PixelRect(const QImage& image, const QRect& logical) {
    qreal dpr = image.devicePixelRatio();
    return QRectF(logical.x() * dpr, logical.y() * dpr, logical.width() * dpr, logical.height() * dpr);
}

QImage NewImage(QSize logical, qreal dpr, QImage::Format format) {
    // Pixel sizes are rounded up so a fractional ratio never loses a logical pixel: 101 at 1.5
    // gives 152. A null image is returned without a ratio.
    QImage image(qCeil(logical.width() * dpr), qCeil(logical.height() * dpr), format);
    if (!image.isNull())
        image.setDevicePixelRatio(dpr);
    return image;
}

qreal ScreenDpr() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application, or with a ratio below 1, the ratio is 1.
    return app ? std::max<qreal>(1, app->devicePixelRatio()) : 1;
}

QColor ToQColor(COLORREF c) {
    // Alpha is dropped in both directions.
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF FromQColor(const QColor& c) {
    return RGB(c.red(), c.green(), c.blue());
}

QString ToQString(LPCSTR text, int length) {
    if (!text)
        return QString();
    // A negative length means the text is NUL-terminated.
    std::string_view view = length < 0 ? std::string_view(text) : std::string_view(text, length);
    std::u16string u = Cp949ToUtf16(view);
    return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

CString FromQString(const QString& text) {
    return CString(Utf16ToCp949(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                    static_cast<size_t>(text.size()))));
}

QRect ToQRect(const RECT& r) {
    // RECT's right and bottom are exclusive, so the width is right minus left. FromQRect uses left
    // + width for the same reason, since QRect::right() is inclusive.
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

RECT FromQRect(const QRect& r) {
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

namespace {

// Known Korean faces map to NanumGothic and Courier- or Fixedsys-like names to DejaVu Sans Mono.
// Installed names pass through unchanged, and all others fall back to NanumGothic.
QString MapFaceNameUncached(const QString& face) {
    static const char* const kKorean[] = {"굴림",   "굴림체",   "돋움",      "돋움체",       "바탕",
                                          "바탕체", "궁서",     "맑은 고딕", "Gulim",        "GulimChe",
                                          "Dotum",  "DotumChe", "Batang",    "Malgun Gothic"};
    for (const char* k : kKorean)
        if (face.compare(QString::fromUtf8(k), Qt::CaseInsensitive) == 0)
            return QStringLiteral("NanumGothic");
    if (face.contains(QStringLiteral("Courier"), Qt::CaseInsensitive) ||
        face.contains(QStringLiteral("Fixedsys"), Qt::CaseInsensitive))
        return QStringLiteral("DejaVu Sans Mono");
    // The Western dialog and text faces (MS Shell Dlg, MS Sans Serif, Tahoma, Arial, System, ...)
    // all become the one installed sans face whose metrics match theirs most closely.
    if (!face.isEmpty() && QFontDatabase::families().contains(face))
        return face;
    // Empty and uninstalled names take the fallback face.
    return QStringLiteral("NanumGothic");
}

} // namespace

QString MapFaceName(const QString& face) {
    static std::mutex mutex;
    static QHash<QString, QString> cache;
    // The mutex guards the cache, so each face name queries the font database only once.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(face);
    if (it == cache.end())
        it = cache.insert(face, MapFaceNameUncached(face));
    return it.value();
}

QFont MakeQFont(const LOGFONTA& lf) {
    // A full lfFaceName has no terminating NUL, so it is copied into a buffer one byte longer that
    // is zero-filled.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    QFont font(MapFaceName(ToQString(face)));
    int height = lf.lfHeight;
    if (height < 0) {
        // A negative height is the em size in pixels.
        font.setPixelSize(-height);
    } else if (height > 0) {
        // A positive height is the character cell (em plus internal leading).
        font.setPixelSize(height);
        QFontMetrics fm(font);
        int cell = fm.ascent() + fm.descent();
        if (cell > 0 && cell != height)
            font.setPixelSize(std::max(1, height * height / cell));
    } else {
        // A zero height defaults to 12 pixels.
        font.setPixelSize(12);
    }
    // A weight of zero means FW_NORMAL; other values are clamped to 1..1000.
    int weight = lf.lfWeight == 0 ? FW_NORMAL : static_cast<int>(lf.lfWeight);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    // Other quality values keep Qt's default antialiasing.
    if (lf.lfQuality == NONANTIALIASED_QUALITY)
        font.setStyleStrategy(QFont::NoAntialias);
    else if (lf.lfQuality == ANTIALIASED_QUALITY || lf.lfQuality == CLEARTYPE_QUALITY)
        font.setStyleStrategy(QFont::PreferAntialias);
    // Kerning is off, so the spacing of a character does not depend on its neighbours.
    font.setKerning(false);
    return font;
}

} // namespace qvpn

using namespace qvpn;

HBRUSH CreateSolidBrush(COLORREF color) {
    auto* b = new BrushObj;
    // The top byte is dropped, so only RGB is stored.
    b->color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(RegisterGdi(b));
}

HPEN CreatePen(int style, int width, COLORREF color) {
    auto* p = new PenObj;
    p->style = style;
    // Widths below 1 become 1.
    p->width = width < 1 ? 1 : width;
    p->color = color & 0xFFFFFF;
    return static_cast<HPEN>(RegisterGdi(p));
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
    // A null LOGFONT gives a null handle and registers nothing.
    if (!lf)
        return nullptr;
    auto* f = new FontObj;
    // The LOGFONT is kept for GetObjectA, and the QFont is built once here.
    f->lf = *lf;
    f->font = MakeQFont(*lf);
    return static_cast<HFONT>(RegisterGdi(f));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (face)
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    // A non-positive size gives a null handle.
    if (width <= 0 || height <= 0)
        return nullptr;
    auto* b = new BitmapObj;
    // Compatible with the DC means as dense as its device, so what is drawn into it stays sharp.
    b->image = NewImage(QSize(width, height), IsDc(dc) ? dc->dpr : ScreenDpr(), QImage::Format_RGB32);
    // An image that could not be allocated is null, and the object is freed again.
    if (b->image.isNull()) {
        delete b;
        return nullptr;
    }
    // New bitmaps start black.
    b->image.fill(Qt::black);
    return static_cast<HBITMAP>(RegisterGdi(b));
}

HGDIOBJ GetStockObject(int index) {
    // Indexed by the stock constants up to DEFAULT_GUI_FONT.
    static HGDIOBJ stock[DEFAULT_GUI_FONT + 1] = {};
    static std::once_flag once;
    // All stock objects are created once, thread-safely, and flagged stock so DeleteObject refuses
    // them.
    std::call_once(once, [] {
        auto brush = [](COLORREF c, bool hollow) {
            auto* b = new BrushObj;
            b->color = c;
            b->hollow = hollow;
            b->stock = true;
            return RegisterGdi(b);
        };
        auto pen = [](COLORREF c, int style) {
            auto* p = new PenObj;
            p->color = c;
            p->style = style;
            p->stock = true;
            return RegisterGdi(p);
        };
        auto font = [](int height, int weight) {
            LOGFONTA lf{};
            lf.lfHeight = height;
            lf.lfWeight = weight;
            std::strcpy(lf.lfFaceName, "MS Shell Dlg");
            auto* f = new FontObj;
            f->lf = lf;
            f->font = MakeQFont(lf);
            f->stock = true;
            return RegisterGdi(f);
        };
        stock[WHITE_BRUSH] = brush(RGB(255, 255, 255), false);
        stock[LTGRAY_BRUSH] = brush(RGB(192, 192, 192), false);
        stock[GRAY_BRUSH] = brush(RGB(128, 128, 128), false);
        stock[DKGRAY_BRUSH] = brush(RGB(64, 64, 64), false);
        stock[BLACK_BRUSH] = brush(RGB(0, 0, 0), false);
        stock[NULL_BRUSH] = brush(0, true);
        stock[WHITE_PEN] = pen(RGB(255, 255, 255), PS_SOLID);
        stock[BLACK_PEN] = pen(RGB(0, 0, 0), PS_SOLID);
        stock[NULL_PEN] = pen(0, PS_NULL);
        // SYSTEM_FONT's 16 is a positive cell height; DEFAULT_GUI_FONT's -11 is an 11-pixel em.
        stock[SYSTEM_FONT] = font(16, FW_BOLD);
        stock[DEFAULT_GUI_FONT] = font(-11, FW_NORMAL);
    });
    // Out-of-range indices give null, as does any index not filled above.
    if (index < 0 || index > DEFAULT_GUI_FONT)
        return nullptr;
    return stock[index];
}

BOOL DeleteObject(HGDIOBJ object) {
    GdiObj* o = LookupGdi(object);
    // Unknown handles and stock objects cannot be deleted.
    if (!o || o->stock)
        return FALSE;
    // A bitmap still selected into a DC is kept and the call fails.
    if (o->kind == GdiKind::Bitmap && static_cast<BitmapObj*>(o)->selectedIn)
        return FALSE;
    DestroyGdi(object);
    return TRUE;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
    GdiObj* o = LookupGdi(object);
    if (!o)
        return 0;
    switch (o->kind) {
    case GdiKind::Bitmap: {
        auto* b = static_cast<BitmapObj*>(o);
        BITMAP bm{};
        bm.bmType = 0;
        // Sizes are reported in logical units.
        bm.bmWidth = b->LogicalSize().width();
        bm.bmHeight = b->LogicalSize().height();
        bm.bmPlanes = 1;
        bm.bmBitsPixel = static_cast<WORD>(b->bitsPixel);
        // Rows are padded to an even byte count: 10 pixels at 24 bits is 240 bits, giving
        // (240+15)/16*2 = 30 bytes.
        bm.bmWidthBytes = ((bm.bmWidth * b->bitsPixel + 15) / 16) * 2;
        bm.bmBits = nullptr;
        // A null `out` returns the size needed.
        if (!out)
            return sizeof(BITMAP);
        // The copy is cut to `size`, and the copied count is returned.
        std::memcpy(out, &bm, std::min<size_t>(sizeof bm, static_cast<size_t>(size)));
        return std::min<int>(sizeof bm, size);
    }
    case GdiKind::Font: {
        auto* f = static_cast<FontObj*>(o);
        if (!out)
            return sizeof(LOGFONTA);
        std::memcpy(out, &f->lf, std::min<size_t>(sizeof f->lf, static_cast<size_t>(size)));
        return std::min<int>(sizeof f->lf, size);
    }
    // Other kinds, such as pens and brushes, report 0.
    default:
        return 0;
    }
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto* r = new RegionObj;
    // An empty or inverted rectangle gives an empty region, but the handle is still created.
    if (right > left && bottom > top)
        r->region = QRegion(left, top, right - left, bottom - top);
    return static_cast<HRGN>(RegisterGdi(r));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    auto* r = new RegionObj;
    if (right > left && bottom > top)
        r->region = QRegion(left, top, right - left, bottom - top, QRegion::Ellipse);
    return static_cast<HRGN>(RegisterGdi(r));
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
    auto* r = new RegionObj;
    int w = right - left, h = bottom - top;
    if (w > 0 && h > 0) {
        // The corner ellipses are clamped to the region's size. A 20x10 region with 8x6 corners
        // gets a rectangle from left+4 that is 12 wide, one from top+3 that is 4 high, and an 8x6
        // ellipse in each corner.
        int ew = std::min(width, w), eh = std::min(height, h);
        QRegion body(left + ew / 2, top, w - ew, h);
        body += QRegion(left, top + eh / 2, w, h - eh);
        body += QRegion(left, top, ew, eh, QRegion::Ellipse);
        body += QRegion(right - ew, top, ew, eh, QRegion::Ellipse);
        body += QRegion(left, bottom - eh, ew, eh, QRegion::Ellipse);
        body += QRegion(right - ew, bottom - eh, ew, eh, QRegion::Ellipse);
        r->region = body;
    }
    return static_cast<HRGN>(RegisterGdi(r));
}

static int RegionType(const QRegion& r) {
    if (r.isEmpty())
        return NULLREGION;
    // A single rectangle is SIMPLEREGION; more rectangles give COMPLEXREGION.
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    auto* d = GdiAs<RegionObj>(dest, GdiKind::Region);
    auto* ra = GdiAs<RegionObj>(a, GdiKind::Region);
    auto* rb = GdiAs<RegionObj>(b, GdiKind::Region);
    // RGN_COPY needs only `a`. The result is computed before it is assigned, so `dest` may also be
    // a source.
    if (!d || !ra || (mode != RGN_COPY && !rb))
        return RGNERROR;
    switch (mode) {
    case RGN_AND:
        d->region = ra->region.intersected(rb->region);
        break;
    case RGN_OR:
        d->region = ra->region.united(rb->region);
        break;
    case RGN_XOR:
        d->region = ra->region.xored(rb->region);
        break;
    case RGN_DIFF:
        d->region = ra->region.subtracted(rb->region);
        break;
    case RGN_COPY:
        d->region = ra->region;
        break;
    default:
        return RGNERROR;
    }
    return RegionType(d->region);
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
    auto* r = GdiAs<RegionObj>(rgn, GdiKind::Region);
    if (!r)
        return FALSE;
    // A non-positive width or height empties the region.
    r->region = right > left && bottom > top ? QRegion(left, top, right - left, bottom - top) : QRegion();
    return TRUE;
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    auto* r = GdiAs<RegionObj>(rgn, GdiKind::Region);
    if (!r)
        return RGNERROR;
    // Translates in place and reports the unchanged region type.
    r->region.translate(dx, dy);
    return RegionType(r->region);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
    auto* r = GdiAs<RegionObj>(rgn, GdiKind::Region);
    return r && r->region.contains(QPoint(x, y));
}

int GetRgnBox(HRGN rgn, LPRECT box) {
    auto* r = GdiAs<RegionObj>(rgn, GdiKind::Region);
    if (!r || !box)
        return RGNERROR;
    *box = r->region.isEmpty() ? RECT{0, 0, 0, 0} : FromQRect(r->region.boundingRect());
    return RegionType(r->region);
}

BOOL EqualRgn(HRGN a, HRGN b) {
    auto* ra = GdiAs<RegionObj>(a, GdiKind::Region);
    auto* rb = GdiAs<RegionObj>(b, GdiKind::Region);
    return ra && rb && ra->region == rb->region;
}

DWORD GetSysColor(int index) {
    switch (index) {
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
    case COLOR_CAPTIONTEXT:
        return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT:
        return RGB(51, 153, 255);
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
        return RGB(227, 227, 227);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    case COLOR_ACTIVECAPTION:
        return RGB(153, 180, 209);
    case COLOR_WINDOWFRAME:
        return RGB(100, 100, 100);
    default:
        // Any index not listed gives the button-face grey.
        return RGB(240, 240, 240);
    }
}

HBRUSH GetSysColorBrush(int index) {
    static std::mutex m;
    static HBRUSH brushes[32] = {};
    // Indices 0 to 31 are cached; others give null.
    if (index < 0 || index >= 32)
        return nullptr;
    std::lock_guard<std::mutex> lock(m);
    // Each brush is created on first request under the lock and marked stock, so DeleteObject
    // refuses it.
    if (!brushes[index]) {
        auto* b = new BrushObj;
        b->color = GetSysColor(index);
        b->stock = true;
        brushes[index] = static_cast<HBRUSH>(RegisterGdi(b));
    }
    return brushes[index];
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        // Without a GUI application or a primary screen, the size is 1024x768.
        QScreen* s = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                         ? QGuiApplication::primaryScreen()
                         : nullptr;
        QSize size = s ? s->geometry().size() : QSize(1024, 768);
        return index == SM_CXSCREEN ? size.width() : size.height();
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 17;
    case SM_CYCAPTION:
        return 22;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        // Unlisted metrics report 0.
        return 0;
    }
}
