/*
 * Implements the Static window class, which shows text, a bitmap or an icon, chosen by its SS_
 * type bits. WM_CREATE can load the image named by the window text, and the window owns that image
 * until WM_NCDESTROY. STM_SETIMAGE swaps in an image the window does not own. Painting draws an
 * optional sunken edge first and the content inside it, asking the parent for the text background
 * through WM_CTLCOLORSTATIC.
 */
#include "platform/framework/winapi/PaintScope.h"
#include "platform/framework/winapi/StandardClasses.h"

namespace qvpn {
namespace {

DWORD Type(HWND h) {
    return h->style & SS_TYPEMASK;
}

void FitToImage(HWND h) {
    // Only a bitmap static without SS_CENTERIMAGE is sized to its image, and only once its client
    // widget exists.
    if (Type(h) != SS_BITMAP || (h->style & SS_CENTERIMAGE) || !h->client)
        return;
    if (auto* b = GdiAs<BitmapObj>(h->image, GdiKind::Bitmap))
        h->client->resize(b->LogicalSize());
}

// The two-pixel sunken edge of WS_EX_CLIENTEDGE: a control has no frame of its own here, so the
// edge is drawn inside the widget and the content moves in by its width.
constexpr int kEdge = 2;

void DrawSunkenEdge(QPainter* p, QRect r) {
    auto line = [p](int x1, int y1, int x2, int y2, int colour) {
        p->setPen(ToQColor(GetSysColor(colour)));
        p->drawLine(x1, y1, x2, y2);
    };
    for (int ring = 0; ring < kEdge; ++ring) {
        QRect e = r.adjusted(ring, ring, -ring, -ring);
        int dark = ring == 0 ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW;
        int light = ring == 0 ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT;
        // Top and left are dark, bottom and right are light; the dark lines stop one pixel short,
        // so the light lines own those corners. The outer ring uses the shadow and highlight
        // colours, the inner ring the darker and lighter 3D ones.
        line(e.left(), e.bottom() - 1, e.left(), e.top(), dark);
        line(e.left(), e.top(), e.right() - 1, e.top(), dark);
        line(e.left(), e.bottom(), e.right(), e.bottom(), light);
        line(e.right(), e.top(), e.right(), e.bottom(), light);
    }
}

void PaintStatic(HWND h) {
    PaintScope paint(h);
    if (!paint.dc)
        return;
    HDC dc = paint.dc;
    RECT client = paint.client;
    bool edge = (h->exStyle & WS_EX_CLIENTEDGE) != 0;
    if (edge) {
        if (QPainter* p = DcPainter(dc))
            DrawSunkenEdge(p, ToQRect(client));
        // Shrinking the client and clipping to it keeps the content from painting over the edge.
        InflateRect(&client, -kEdge, -kEdge);
        IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
    }
    DWORD type = Type(h);
    if (type == SS_BITMAP) {
        if (auto* b = GdiAs<BitmapObj>(h->image, GdiKind::Bitmap))
            if (QPainter* p = DcPainter(dc)) {
                const QImage& image = b->ImageFor(dc->dpr);
                QRect area(0, 0, client.right - client.left, client.bottom - client.top);
                // The bitmap is drawn at its logical size, cropped to the client; the source
                // pixels come from the image variant for the DC's device pixel ratio.
                area = area.intersected(QRect(QPoint(0, 0), b->LogicalSize()));
                p->drawImage(QRectF(area.translated(client.left, client.top)), image, PixelRect(image, area));
            }
    } else if (type == SS_ICON) {
        DrawIconEx(dc, client.left, client.top, static_cast<HICON>(h->image), 0, 0, 0, nullptr, DI_NORMAL);
    } else {
        // The parent answers WM_CTLCOLORSTATIC with a background brush and may set text colours on
        // the DC. With no parent the button-face brush is used, and a null brush leaves the
        // background unpainted.
        auto brush = h->parent ? reinterpret_cast<HBRUSH>(Dispatch(h->parent, WM_CTLCOLORSTATIC,
                                                                   reinterpret_cast<WPARAM>(dc),
                                                                   reinterpret_cast<LPARAM>(h)))
                               : GetSysColorBrush(COLOR_BTNFACE);
        if (brush)
            FillRect(dc, &client, brush);
        if (h->font)
            SelectObject(dc, h->font);
        UINT format = (h->style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
        // SS_CENTER and SS_RIGHT wrap words, SS_SIMPLE and SS_LEFTNOWORDWRAP stay on one line, and
        // every other type wraps left-aligned.
        if (type == SS_CENTER)
            format |= DT_CENTER | DT_WORDBREAK;
        else if (type == SS_RIGHT)
            format |= DT_RIGHT | DT_WORDBREAK;
        else if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP)
            format |= DT_SINGLELINE;
        else
            format |= DT_WORDBREAK;
        // This is set after WM_CTLCOLORSTATIC, so a disabled control is grey whatever text colour
        // the parent chose.
        if (h->style & WS_DISABLED)
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextA(dc, h->text.GetString(), h->text.GetLength(), &client, format);
    }
}

bool StaticDefProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
    case WM_CREATE:
        if ((Type(h) == SS_BITMAP || Type(h) == SS_ICON) && !h->text.IsEmpty()) {
            // Text "#163" becomes the integer resource 163; any other text is looked up as a name.
            LPCSTR name =
                h->text[0] == '#' ? MAKEINTRESOURCEA(atoi(h->text.GetString() + 1)) : h->text.GetString();
            h->image = Type(h) == SS_BITMAP ? static_cast<HGDIOBJ>(LoadBitmapA(nullptr, name))
                                            : static_cast<HGDIOBJ>(LoadIconA(nullptr, name));
            // Ownership is taken only when loading succeeded, so WM_NCDESTROY frees nothing after
            // a failed load.
            h->ownsImage = h->image != nullptr;
            FitToImage(h);
        }
        return true;
    case WM_NCDESTROY:
        if (h->ownsImage && h->image) {
            // An owned icon and an owned bitmap each need their own release call.
            if (Type(h) == SS_ICON)
                DestroyIcon(static_cast<HICON>(h->image));
            else
                DeleteObject(h->image);
        }
        h->image = nullptr;
        return true;
    case WM_PAINT:
        PaintStatic(h);
        return true;
    case WM_ERASEBKGND:
        *result = 1;
        return true;
    case WM_LBUTTONUP:
        // A click notifies the parent only when SS_NOTIFY is set.
        if (h->style & SS_NOTIFY)
            NotifyParent(h, STN_CLICKED);
        return true;
    case STM_SETIMAGE:
        *result = reinterpret_cast<LRESULT>(h->image);
        // The caller keeps ownership of the new image, and the previous handle is returned.
        h->image = reinterpret_cast<HGDIOBJ>(lParam);
        h->ownsImage = false;
        FitToImage(h);
        Repaint(h, nullptr, false);
        return true;
    case STM_GETIMAGE:
        *result = reinterpret_cast<LRESULT>(h->image);
        return true;
    default:
        (void)wParam;
        return false;
    }
}

} // namespace

const WndClass kStaticClass{"Static", &NewHostWidget, &StaticDefProc};

} // namespace qvpn
