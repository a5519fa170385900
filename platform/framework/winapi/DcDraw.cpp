// Drawing on device contexts: fills, shapes, block copies, icons and text.
#include "platform/framework/winapi/GdiInternal.h"

#include <QFontMetrics>

using namespace qvpn;

namespace {

// A brush handle, or a system colour index + 1 as Windows accepts in its place.
bool BrushColor(HBRUSH brush, QColor* color) {
    // A value from 1 to 32 is read as a system colour index plus one, so 6 gives GetSysColor(5);
    // any other value must be a live brush handle.
    auto value = reinterpret_cast<uintptr_t>(brush);
    if (value > 0 && value <= 32) {
        *color = ToQColor(GetSysColor(static_cast<int>(value) - 1));
        return true;
    }
    // GdiAs gives null for a handle that is not a live brush. A hollow brush has no colour, so
    // both cases report false and callers skip the fill.
    auto* b = GdiAs<BrushObj>(brush, GdiKind::Brush);
    if (!b || b->hollow)
        return false;
    *color = ToQColor(b->color);
    return true;
}

// Copies the DC's selected pen and brush onto the painter before each figure or line. A missing or
// PS_NULL pen means no outline; a hollow or unknown brush means no fill.
void SetupPenBrush(HDC dc, QPainter* p) {
    auto* pen = GdiAs<PenObj>(dc->pen, GdiKind::Pen);
    if (!pen || pen->style == PS_NULL) {
        p->setPen(Qt::NoPen);
    } else {
        QPen qp(ToQColor(pen->color));
        qp.setWidth(pen->width);
        // Only PS_DASH and PS_DOT have Qt counterparts here; every other pen style draws solid.
        qp.setStyle(pen->style == PS_DASH  ? Qt::DashLine
                    : pen->style == PS_DOT ? Qt::DotLine
                                           : Qt::SolidLine);
        // A cosmetic pen is one device pixel wide: only right where a device pixel is a logical one.
        qp.setCosmetic(pen->width <= 1 && dc->dpr == 1);
        // Miter joins give a rectangle outline sharp corners instead of QPen's default bevelled
        // ones.
        qp.setJoinStyle(Qt::MiterJoin);
        p->setPen(qp);
    }
    QColor c;
    // The DC's brush may also be a system colour index plus one, which BrushColor accepts like a
    // real brush.
    if (BrushColor(static_cast<HBRUSH>(dc->brush), &c))
        p->setBrush(c);
    else
        p->setBrush(Qt::NoBrush);
}

// The shape rectangle of a GDI figure: the pen runs on the pixels inside right and bottom.
QRect FigureRect(HDC dc, int left, int top, int right, int bottom) {
    // Only the top-left corner goes through ToDevice; width and height are the spans minus one.
    // Rectangle(dc, 0, 0, 10, 10) becomes QRect(0, 0, 9, 9), whose 1-pixel outline covers pixels 0
    // to 9, so right and bottom stay exclusive.
    QPoint tl = ToDevice(dc, left, top);
    return QRect(tl.x(), tl.y(), right - left - 1, bottom - top - 1);
}

// A closed figure: outlined with the selected pen, filled with the selected brush.
template <class Draw>
BOOL DrawFigure(HDC dc, int left, int top, int right, int bottom, Draw draw) {
    // With no painter for the DC, nothing is drawn and FALSE is returned before the pen or brush
    // is touched.
    QPainter* p = DcPainter(dc);
    if (!p)
        return FALSE;
    SetupPenBrush(dc, p);
    draw(p, FigureRect(dc, left, top, right, bottom));
    return TRUE;
}

// Only SRCAND and SRCPAINT map to Qt raster operations. Every other code, SRCCOPY included, draws
// with plain source-over.
QPainter::CompositionMode RopMode(DWORD rop) {
    switch (rop) {
    case SRCAND:
        return QPainter::RasterOp_SourceAndDestination;
    case SRCPAINT:
        return QPainter::RasterOp_SourceOrDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

} // namespace

// Each '&' is dropped and the character after it is kept literally, so "&&" yields "&" and "Save
// &As" yields "Save As". A lone trailing '&' is dropped.
QString qvpn::StripPrefix(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'&' && i + 1 < s.size())
            ++i;
        else if (s[i] == u'&')
            continue;
        out += s[i];
    }
    return out;
}

// A null rect, a DC without a painter or a brush that BrushColor rejects gives FALSE. Otherwise
// the mapped rectangle is filled with no pen, so no outline is added.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    QPainter* p = rect ? DcPainter(dc) : nullptr;
    QColor c;
    if (!p || !BrushColor(brush, &c))
        return FALSE;
    p->fillRect(ToDevice(dc, *rect), c);
    return TRUE;
}

// Draws a one-pixel border as four one-pixel fills. QRect::right() and bottom() are the last
// pixels inside the rectangle, so the frame never extends past it.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    QPainter* p = rect ? DcPainter(dc) : nullptr;
    QColor c;
    if (!p || !BrushColor(brush, &c))
        return FALSE;
    QRect r = ToDevice(dc, *rect);
    p->fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
    p->fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
    p->fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    return DrawFigure(dc, left, top, right, bottom, [](QPainter* p, const QRect& r) { p->drawRect(r); });
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
    return DrawFigure(dc, left, top, right, bottom, [&](QPainter* p, const QRect& r) {
        // GDI passes the full diameters of the corner ellipse, while Qt takes radii. A width of 8
        // and a height of 6 become radii 4 and 3 in absolute pixels.
        p->drawRoundedRect(r, width / 2.0, height / 2.0, Qt::AbsoluteSize);
    });
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    return DrawFigure(dc, left, top, right, bottom, [](QPainter* p, const QRect& r) { p->drawEllipse(r); });
}

// Moves only the stored current position and draws nothing. The previous position goes to `old`
// when it is given.
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old) {
    if (!IsDc(dc))
        return FALSE;
    if (old)
        *old = dc->penPos;
    dc->penPos = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    QPainter* p = DcPainter(dc);
    if (!p)
        return FALSE;
    SetupPenBrush(dc, p);
    // The line starts at penPos, as left by MoveToEx or the previous LineTo.
    QPoint a = ToDevice(dc, dc->penPos.x, dc->penPos.y);
    QPoint b = ToDevice(dc, x, y);
    // GDI leaves out the last pixel of a line.
    QPoint d = b - a;
    QPoint end = b;
    if (d.x() != 0 || d.y() != 0) {
        // Pulls the end one pixel back toward the start on each axis that moves: from (0,0) to
        // (10,5) the line is drawn to (9,4). A zero-length move draws nothing but still updates
        // the position.
        end -= QPoint(d.x() > 0 ? 1 : d.x() < 0 ? -1 : 0, d.y() > 0 ? 1 : d.y() < 0 ? -1 : 0);
        p->drawLine(a, end);
    }
    // The stored position is the requested target, not the shortened end, so chained LineTo calls
    // meet without gaps.
    dc->penPos = POINT{x, y};
    return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    QPainter* p = DcPainter(dc);
    if (!p)
        return CLR_INVALID;
    // A 1x1 fill at the mapped point. The requested colour is returned, not the colour the device
    // ends up holding.
    p->fillRect(QRect(ToDevice(dc, x, y), QSize(1, 1)), ToQColor(color));
    return color;
}

// Reads from the DC's backing image, so a DC without one yields CLR_INVALID.
COLORREF GetPixel(HDC dc, int x, int y) {
    QImage* image = DcImage(dc);
    if (!image)
        return CLR_INVALID;
    QPoint pt = ToDevice(dc, x, y);
    // A point outside the image's logical size, or outside the DC's clip when one is set, yields
    // CLR_INVALID.
    if (!QRect(QPoint(0, 0), LogicalSizeOf(*image)).contains(pt) || (dc->hasClip && !dc->clip.contains(pt)))
        return CLR_INVALID;
    // PixelRect scales the point by the image's pixel ratio, so on a 2x image point (3,4) reads
    // pixel (6,8).
    return FromQColor(QColor(image->pixel(PixelRect(*image, QRect(pt, QSize(1, 1))).topLeft().toPoint())));
}

// Only the DC's origin offset, ToDevice(dc, 0, 0), is applied to the region; each rectangle of the
// shifted region is then filled in turn.
BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush) {
    QPainter* p = DcPainter(dc);
    auto* r = GdiAs<RegionObj>(rgn, GdiKind::Region);
    QColor c;
    if (!p || !r || !BrushColor(brush, &c))
        return FALSE;
    QPoint off = ToDevice(dc, 0, 0);
    for (const QRect& rect : r->region.translated(off))
        p->fillRect(rect, c);
    return TRUE;
}

// BLACKNESS, WHITENESS and PATCOPY use no source and return before src is examined. All other
// codes scale the sw x sh part of src's backing image into width x height.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop) {
    QPainter* p = DcPainter(dest);
    if (!p)
        return FALSE;
    QRect target(ToDevice(dest, x, y), QSize(width, height));
    if (rop == BLACKNESS || rop == WHITENESS) {
        p->fillRect(target, rop == BLACKNESS ? Qt::black : Qt::white);
        return TRUE;
    }
    // PATCOPY with a hollow or unknown brush fills nothing but still reports success.
    if (rop == PATCOPY) {
        QColor c;
        if (BrushColor(static_cast<HBRUSH>(dest->brush), &c))
            p->fillRect(target, c);
        return TRUE;
    }
    QImage* image = DcImage(src);
    if (!image)
        return FALSE;
    // The source rectangle is in the image's own pixels: on a 2x image, sx 10 and sw 20 read
    // pixels 20 to 60.
    QRectF source = PixelRect(*image, QRect(ToDevice(src, sx, sy), QSize(sw, sh)));
    p->setCompositionMode(RopMode(rop));
    // Pixels of another density are resampled, not picked, so a 2x strip on a 1x screen stays legible.
    p->setRenderHint(QPainter::SmoothPixmapTransform, image->devicePixelRatio() != dest->dpr);
    // When source and target are the same DC, the source part is copied first, so overlapping
    // areas do not read pixels that were already overwritten.
    if (src == dest)
        p->drawImage(QRectF(target), image->copy(source.toRect()));
    else
        p->drawImage(QRectF(target), *image, source);
    // Mode and hint go back to source-over and no smoothing, so the next call on this painter
    // starts from those defaults.
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
    // Both sides have the same size, so only a difference in pixel ratio resamples.
    return StretchBlt(dest, x, y, width, height, src, sx, sy, width, height, rop);
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int sw, int sh,
                    UINT keyColor) {
    QPainter* p = DcPainter(dest);
    QImage* image = DcImage(src);
    // Unlike StretchBlt, zero or negative sizes fail here before anything is drawn.
    if (!p || !image || width <= 0 || height <= 0 || sw <= 0 || sh <= 0)
        return FALSE;
    // Converting to ARGB32 lets key-coloured pixels become fully transparent.
    QImage part = image->copy(PixelRect(*image, QRect(ToDevice(src, sx, sy), QSize(sw, sh))).toRect())
                      .convertToFormat(QImage::Format_ARGB32);
    // COLORREF keeps red in the low byte, so the key is rebuilt as Qt's 0xRRGGBB before the
    // comparison.
    QRgb key = qRgb(GetRValue(keyColor), GetGValue(keyColor), GetBValue(keyColor));
    // Pixels whose RGB equals the key, whatever their alpha, become 0 (transparent); the rest are
    // drawn scaled over the destination.
    for (int row = 0; row < part.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(row));
        for (int col = 0; col < part.width(); ++col)
            if ((line[col] & 0xFFFFFF) == (key & 0xFFFFFF))
                line[col] = 0;
    }
    p->drawImage(QRectF(QRect(ToDevice(dest, x, y), QSize(width, height))), part, QRectF(part.rect()));
    return TRUE;
}

// The flag and background-brush arguments are ignored. A width or height of zero or less falls
// back to the icon image's pixel size.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT) {
    QPainter* p = DcPainter(dc);
    auto* i = GdiAs<IconObj>(icon, GdiKind::Icon);
    if (!p || !i)
        return FALSE;
    if (width <= 0)
        width = i->image.width();
    if (height <= 0)
        height = i->image.height();
    // Above 1.25 device pixels per logical pixel, the Twin() image is used when it is not null;
    // either image is then scaled smoothly to the requested size.
    const QImage& image = dc->dpr > 1.25 && !i->Twin().isNull() ? i->Twin() : i->image;
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    p->drawImage(QRectF(QRect(ToDevice(dc, x, y), QSize(width, height))), image, QRectF(image.rect()));
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    // Draws at the icon size from GetSystemMetrics, which is 32x32.
    return DrawIconEx(dc, x, y, icon, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0, nullptr,
                      DI_NORMAL);
}

// Returns the height drawn or measured, or 0 for empty text or failure.
int DrawTextA(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format) {
    if (!IsDc(dc) || !rect)
        return 0;
    QString s = ToQString(text, length);
    // Unless DT_NOPREFIX is set, '&' markers are removed before measuring, so the measured width
    // matches the text that is shown.
    if (!(format & DT_NOPREFIX))
        s = StripPrefix(s);
    QFont font = DcFont(dc);
    QFontMetrics fm(font);
    int flags = 0;
    // DT_CENTER wins over DT_RIGHT when both are set.
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    // Vertical alignment is applied only to single-line text; multi-line text always starts at the
    // top.
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        flags |= (format & DT_VCENTER)  ? Qt::AlignVCenter
                 : (format & DT_BOTTOM) ? Qt::AlignBottom
                                        : Qt::AlignTop;
    } else {
        flags |= Qt::AlignTop;
        if (format & DT_WORDBREAK)
            flags |= Qt::TextWordWrap;
    }
    if (format & DT_EXPANDTABS)
        flags |= Qt::TextExpandTabs;
    if (format & DT_NOCLIP)
        flags |= Qt::TextDontClip;
    QRect r = ToDevice(dc, *rect);
    // With DT_CALCRECT nothing is drawn. The rect keeps its left and top, and its right and bottom
    // are set from the measured size.
    if (format & DT_CALCRECT) {
        // The wrap width is the rect's width only for multi-line word-break text; otherwise a
        // 2^20-wide area keeps each line unbroken.
        int wrapWidth =
            (format & DT_WORDBREAK) && !(format & DT_SINGLELINE) ? std::max(r.width(), 1) : 1 << 20;
        // Measurement always uses left/top alignment, so the size does not depend on where the
        // text would sit.
        QRect b = fm.boundingRect(
            QRect(0, 0, wrapWidth, 1 << 20),
            (flags & ~(Qt::AlignVCenter | Qt::AlignBottom | Qt::AlignHCenter | Qt::AlignRight)) |
                Qt::AlignLeft | Qt::AlignTop,
            s);
        // Empty text measures zero wide and one line high, so an empty label still gets a line's
        // height.
        int h = s.isEmpty() ? fm.height() : b.height();
        rect->right = rect->left + (s.isEmpty() ? 0 : b.width());
        rect->bottom = rect->top + h;
        return h;
    }
    QPainter* p = DcPainter(dc);
    if (!p)
        return 0;
    p->setFont(font);
    // An OPAQUE background fills only the text's bounds clipped to the rect, not the whole rect.
    QRect bounds = p->boundingRect(r, flags, s);
    if (dc->bkMode == OPAQUE && !s.isEmpty())
        p->fillRect(bounds.intersected(r), ToQColor(dc->bkColor));
    p->setPen(ToQColor(dc->textColor));
    p->drawText(r, flags, s);
    return s.isEmpty() ? 0 : bounds.height();
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    QPainter* p = DcPainter(dc);
    if (!p)
        return FALSE;
    QString s = ToQString(text, length);
    QFont font = DcFont(dc);
    QFontMetrics fm(font);
    // (x,y) is the text's top-left. The baseline is placed one ascent lower, because drawText at a
    // point takes the baseline. Prefixes are not stripped here.
    QPoint pt = ToDevice(dc, x, y);
    // An OPAQUE background covers one line's height and the string's advance width.
    if (dc->bkMode == OPAQUE)
        p->fillRect(QRect(pt, QSize(fm.horizontalAdvance(s), fm.height())), ToQColor(dc->bkColor));
    p->setFont(font);
    p->setPen(ToQColor(dc->textColor));
    p->drawText(QPoint(pt.x(), pt.y() + fm.ascent()), s);
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size) {
    if (!IsDc(dc) || !size)
        return FALSE;
    QFontMetrics fm(DcFont(dc));
    QString s = ToQString(text, length);
    // The advance width in the DC's font and one line height, with '&' characters measured as they
    // are.
    size->cx = fm.horizontalAdvance(s);
    size->cy = fm.height();
    return TRUE;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* tm) {
    if (!IsDc(dc) || !tm)
        return FALSE;
    QFont font = DcFont(dc);
    QFontMetrics fm(font);
    *tm = TEXTMETRICA{};
    tm->tmHeight = fm.height();
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    // Internal leading is line height minus pixel size: a height of 15 with pixel size 12 gives 3.
    tm->tmInternalLeading = fm.height() - font.pixelSize();
    tm->tmExternalLeading = fm.leading();
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
    tm->tmWeight = font.weight();
    return TRUE;
}
