// Painting and device contexts of windows, and the default window procedure.
#include "platform/framework/winapi/WndCore.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QWindow>

#include <cstring>

using namespace qvpn;

namespace {

// Gives the parts of the widget's full rectangle that lie outside the client rectangle as placed
// in the window. Example: for a 200x100 widget with clientInWindow {4,30,196,96}, the result is
// the 30-pixel top band plus the 4-pixel side and bottom strips.
QRegion NonClientRegion(HWND h) {
    QRegion r(h->widget->rect());
    return r.subtracted(ToQRect(h->clientInWindow));
}

} // namespace

// A null rect means the whole client widget, or an empty region when the window has no client
// widget. erase only sets eraseDue, and the repaint is requested with the immediate flag off.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!IsWindow(hwnd))
        return FALSE;
    return OnGui<BOOL>(FALSE, [&]() -> BOOL {
        if (erase)
            hwnd->eraseDue = true;
        QRegion r = rect ? QRegion(ToQRect(*rect)) : QRegion(hwnd->client ? hwnd->client->rect() : QRect());
        Repaint(hwnd, &r, false);
        return TRUE;
    });
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
    return IsWindow(hwnd);
}

// Repaints only when updatePending is set, which ReleaseDC does after drawing on a client DC.
// Otherwise it returns TRUE without painting.
BOOL UpdateWindow(HWND hwnd) {
    if (!IsWindow(hwnd))
        return FALSE;
    return OnGui<BOOL>(FALSE, [&]() -> BOOL {
        if (hwnd->updatePending)
            Repaint(hwnd, nullptr, true);
        return TRUE;
    });
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags) {
    if (!IsWindow(hwnd))
        return FALSE;
    return OnGui<BOOL>(FALSE, [&]() -> BOOL {
        // The window is checked again here because it can be destroyed between the caller's check
        // and the moment this runs on the GUI thread.
        if (!IsWindow(hwnd) || !hwnd->client)
            return FALSE;
        QRegion region(hwnd->client->rect());
        // The area comes from a valid region handle first, then from rect, and otherwise is the
        // whole client. Example: a null rgn with rect {0,0,10,10} gives a 10x10 region.
        if (auto* r = GdiAs<RegionObj>(rgn, GdiKind::Region))
            region = r->region;
        else if (rect)
            region = QRegion(ToQRect(*rect));
        if (flags & RDW_ERASE)
            hwnd->eraseDue = true;
        // RDW_FRAME has an effect only on frameless windows, whose frame is the widget area
        // outside the client.
        if ((flags & RDW_FRAME) && hwnd->frameless && hwnd->widget)
            hwnd->widget->update(NonClientRegion(hwnd));
        // With RDW_INVALIDATE, RDW_UPDATENOW decides whether the repaint happens at once. Without
        // RDW_INVALIDATE, RDW_UPDATENOW only flushes an update that is already pending.
        if (flags & RDW_INVALIDATE)
            Repaint(hwnd, &region, (flags & RDW_UPDATENOW) != 0);
        else if ((flags & RDW_UPDATENOW) && hwnd->updatePending)
            Repaint(hwnd, &region, true);
        return TRUE;
    });
}

HDC GetDC(HWND hwnd) {
    // With no window, this returns an information DC backed by a 1x1 RGB32 image at the screen's
    // pixel ratio. It is tied to no window, so ReleaseDC never shows anything from it.
    if (!hwnd) {
        HDC dc = NewDc(HDC__::Info);
        dc->dpr = ScreenDpr();
        dc->surface = std::make_unique<QImage>(NewImage(QSize(1, 1), dc->dpr, QImage::Format_RGB32));
        return dc;
    }
    if (!IsWindow(hwnd))
        return nullptr;
    return OnGui<HDC>(nullptr, [&]() -> HDC {
        if (!hwnd->client)
            return nullptr;
        HDC dc = NewDc(HDC__::Client);
        dc->hwnd = hwnd;
        // expandedTo keeps the image at least 1x1 when the client widget has zero size. The
        // transparent fill leaves every pixel that nobody draws see-through in the overlay that
        // ReleaseDC installs.
        QSize size = hwnd->client->size().expandedTo(QSize(1, 1));
        dc->dpr = hwnd->client->devicePixelRatioF();
        dc->surface = std::make_unique<QImage>(NewImage(size, dc->dpr, QImage::Format_ARGB32_Premultiplied));
        dc->surface->fill(Qt::transparent);
        dc->size = size;
        return dc;
    });
}

HDC GetWindowDC(HWND hwnd) {
    if (!IsWindow(hwnd))
        return nullptr;
    // A child window has no frame of its own, so its window DC is simply a client DC.
    if (!hwnd->topLevel)
        return GetDC(hwnd);
    return OnGui<HDC>(nullptr, [&]() -> HDC {
        if (!hwnd->widget)
            return nullptr;
        HDC dc = NewDc(HDC__::Window);
        dc->hwnd = hwnd;
        RECT wr;
        GetWindowRect(hwnd, &wr);
        QSize size(std::max(1, int(wr.right - wr.left)), std::max(1, int(wr.bottom - wr.top)));
        dc->dpr = hwnd->widget->devicePixelRatioF();
        // A frameless window draws into its persistent ncSurface, which the DC only borrows
        // through image. Other top-level windows get a fresh transparent surface, and ReleaseDC
        // frees it without showing it, because it only handles client DCs and frameless window
        // DCs.
        if (hwnd->frameless) {
            EnsureNcSurface(hwnd, size, dc->dpr);
            dc->image = hwnd->ncSurface.get();
        } else {
            dc->surface =
                std::make_unique<QImage>(NewImage(size, dc->dpr, QImage::Format_ARGB32_Premultiplied));
            dc->surface->fill(Qt::transparent);
        }
        dc->size = size;
        return dc;
    });
}

int ReleaseDC(HWND hwnd, HDC dc) {
    if (!IsDc(dc))
        return 0;
    return OnGui<int>(0, [&]() -> int {
        // Only a DC that was drawn on has a painter, so a DC that was never used is just freed.
        bool drew = dc->painter != nullptr;
        EndDcPainter(dc);
        HWND h = dc->hwnd;
        if (drew && IsWindow(h)) {
            if (dc->kind == HDC__::Client && h->client && dc->surface) {
                // The surface's ownership moves to the window as its client overlay. updatePending
                // makes the next UpdateWindow or RedrawWindow repaint it.
                h->clientOverlay = std::move(dc->surface);
                h->updatePending = true;
                // An immediate repaint is used only outside a paint pass and on a visible widget.
                // Otherwise an update is queued, because a widget must not be repainted from
                // inside its own paint event.
                if (!h->inPaint && h->client->isVisible())
                    h->client->repaint();
                else
                    h->client->update();
            } else if (dc->kind == HDC__::Window && h->frameless && h->widget) {
                // Inside WM_NCPAINT the frame's paint shows the surface when the message returns;
                // from the client's WM_PAINT (which draws the frame too) it shows next.
                if (!h->inNcPaint) {
                    // Marks ncSurface as holding new content for the frame's next paint.
                    h->ncFresh = true;
                    if (h->widget->isVisible() && !h->inPaint)
                        h->widget->repaint(NonClientRegion(h));
                    else
                        h->widget->update(NonClientRegion(h));
                }
            }
        }
        // The surface has already been moved out by this point, so freeing the DC does not destroy
        // the overlay.
        FreeDc(dc);
        return 1;
    });
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    if (!ps || !IsWindow(hwnd))
        return nullptr;
    *ps = PAINTSTRUCT{};
    // Outside a WM_PAINT pass, or without a client widget, BeginPaint falls back to an ordinary
    // client DC covering the whole client. EndPaint then hands that DC to ReleaseDC, so the
    // drawing appears through the overlay.
    if (!hwnd->inPaint || !hwnd->client) {
        ps->hdc = GetDC(hwnd);
        GetClientRect(hwnd, &ps->rcPaint);
        return ps->hdc;
    }
    // Every Paint DC in one pass shares a single QPainter on the client widget. The DC does not
    // own it, and DefWindowProcA's WM_PAINT is where it is ended and deleted.
    if (!hwnd->paintPainter)
        hwnd->paintPainter = new QPainter(hwnd->client);
    HDC dc = NewDc(HDC__::Paint);
    dc->hwnd = hwnd;
    dc->dpr = hwnd->client->devicePixelRatioF();
    dc->painter = hwnd->paintPainter;
    dc->ownsPainter = false;
    dc->size = hwnd->client->size();
    dc->baseClip = hwnd->paintRegion;
    dc->hasBaseClip = true;
    ps->hdc = dc;
    ps->rcPaint = FromQRect(hwnd->paintRegion.boundingRect());
    // The erase request is used only once. fErase is TRUE when the WM_ERASEBKGND handler returns
    // 0, meaning the background was not erased.
    if (hwnd->paintErase) {
        hwnd->paintErase = false;
        ps->fErase = Dispatch(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
    }
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps || !IsDc(ps->hdc))
        return FALSE;
    // A Paint DC is freed directly because its painter belongs to the window. The fallback DCs go
    // through ReleaseDC so that what was drawn on them is shown.
    if (ps->hdc->kind == HDC__::Paint)
        FreeDc(ps->hdc);
    else
        ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

namespace {

// Edit and list box controls get the window colours, and every other control kind gets the
// button-face colours. The brush is returned as the message result.
LRESULT CtlColorDefault(UINT message, HDC dc) {
    bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE));
}

LRESULT HitTest(HWND h, LPARAM lParam) {
    RECT wr;
    GetWindowRect(h, &wr);
    // The coordinates are screen positions in signed 16-bit halves of lParam.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (!PtInRect(&wr, p))
        return HTNOWHERE;
    // Both branches give the client rectangle in window-relative coordinates. Example: a 300x200
    // framed window with insets {4,30,4,4} gives {4,30,296,196}.
    RECT client = h->frameless ? h->clientInWindow : FrameInsets(h->style, h->exStyle);
    if (!h->frameless) {
        RECT in = client;
        client = RECT{in.left, in.top, (wr.right - wr.left) - in.right, (wr.bottom - wr.top) - in.bottom};
    }
    POINT local{p.x - wr.left, p.y - wr.top};
    if (PtInRect(&client, local))
        return HTCLIENT;
    // The caption requires both WS_CAPTION bits, a point above the client and inside its
    // horizontal span, and a point below the top SM_CYFRAME strip, which is left for resizing.
    if ((h->style & WS_CAPTION) == WS_CAPTION && local.y < client.top && local.x >= client.left &&
        local.x < client.right && local.y >= GetSystemMetrics(SM_CYFRAME))
        return HTCAPTION;
    if (h->style & WS_THICKFRAME) {
        bool left = local.x < client.left, right = local.x >= client.right;
        bool top = local.y < GetSystemMetrics(SM_CYFRAME), bottom = local.y >= client.bottom;
        // Corners are tested before the single edges, so a point in a corner gets the diagonal
        // handle.
        if (top && left)
            return HTTOPLEFT;
        if (top && right)
            return HTTOPRIGHT;
        if (bottom && left)
            return HTBOTTOMLEFT;
        if (bottom && right)
            return HTBOTTOMRIGHT;
        if (left)
            return HTLEFT;
        if (right)
            return HTRIGHT;
        if (top)
            return HTTOP;
        if (bottom)
            return HTBOTTOM;
    }
    // A frame that cannot be resized is still a border, not a handle to move the window by.
    return HTBORDER;
}

// This works only for a top-level window with a native window handle, and a maximized window is
// not moved.
void StartSystemMove(HWND h, WPARAM hit) {
    QWindow* window = h->widget ? h->widget->windowHandle() : nullptr;
    if (!window || !h->topLevel)
        return;
    if (hit == HTCAPTION) {
        if (h->widget->isMaximized() || window->startSystemMove())
            return;
        // Without a window manager that moves windows, the frame follows the pointer itself.
        h->moving = true;
        h->moveOffset = LastMousePos() - h->widget->pos();
        h->widget->grabMouse();
        return;
    }
    // Each hit code adds its edge flags. Codes that are not edges give no flags, and nothing
    // starts.
    Qt::Edges edges;
    if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT)
        edges |= Qt::LeftEdge;
    if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT)
        edges |= Qt::RightEdge;
    if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT)
        edges |= Qt::TopEdge;
    if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT)
        edges |= Qt::BottomEdge;
    if (edges)
        window->startSystemResize(edges);
}

// True only while the event being dispatched is a key event for this same window and its text
// begins with a printable character.
bool IsPrintableKey(HWND h) {
    EventContext* ctx = CurrentEvent();
    if (!ctx || ctx->hwnd != h)
        return false;
    auto* k = dynamic_cast<QKeyEvent*>(ctx->event);
    return k && !k->text().isEmpty() && k->text()[0].isPrint();
}

} // namespace

LRESULT DefWindowProcA(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(h))
        return 0;
    LRESULT result = 0;
    // The window class's default procedure gets the first chance. When it reports that it handled
    // the message, its result is returned unchanged.
    if (h->cls && h->cls->defProc && h->cls->defProc(h, message, wParam, lParam, &result))
        return result;
    switch (message) {
    case WM_SETTEXT:
        h->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        UpdateWidgetText(h);
        return TRUE;
    case WM_GETTEXT: {
        // wParam is the buffer size including the terminator. Zero returns at once, since wParam -
        // 1 would wrap around. Example: text "Hello" with wParam 4 copies "Hel" and returns 3.
        if (wParam == 0 || !lParam)
            return 0;
        auto* buffer = reinterpret_cast<char*>(lParam);
        size_t n = std::min(static_cast<size_t>(h->text.GetLength()), static_cast<size_t>(wParam) - 1);
        std::memcpy(buffer, h->text.GetString(), n);
        buffer[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return h->text.GetLength();
    case WM_CLOSE:
        DestroyWindow(h);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are masked off before the command is matched.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            Dispatch(h, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(h, SW_MINIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(h, SW_RESTORE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(h, SW_MAXIMIZE);
            break;
        default:
            break;
        }
        return 0;
    case WM_ERASEBKGND:
        // Only top-level windows fill the background, but children also return 1 and so report it
        // as erased.
        if (h->topLevel) {
            RECT r;
            GetClientRect(h, &r);
            FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
        }
        return 1;
    case WM_ICONERASEBKGND: {
        RECT r;
        GetClientRect(h, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_PAINT:
        // The pass's painter is closed first, because Qt's own painting on the widget needs to
        // open a painter of its own.
        if (h->paintPainter) {
            h->paintPainter->end();
            delete h->paintPainter;
            h->paintPainter = nullptr;
        }
        // When Qt does not paint the window, an empty BeginPaint and EndPaint pair still runs, and
        // BeginPaint sends WM_ERASEBKGND when an erase is owed.
        if (!(h->cls && h->cls->qtPaints && RunQtDefault(h, WM_PAINT))) {
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            EndPaint(h, &ps);
        }
        return 0;
    case WM_NCPAINT:
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONUP:
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE:
    case WM_GETMINMAXINFO:
    case WM_QUERYDRAGICON:
    case WM_GETTITLEBARINFOEX: // the framework's own frames have no caption buttons
    case WM_DRAWITEM:
    case WM_TIMER:
    case WM_COMMAND:
    case WM_DESTROY:
    case WM_NCDESTROY:
        return 0;
    case WM_CREATE:
        return 0;
    case WM_NCACTIVATE:
        return TRUE;
    case WM_NCCALCSIZE: {
        auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
        if (p) {
            // The proposed rectangle shrinks by the style's frame insets. Example: {0,0,300,200}
            // with insets {4,30,4,4} becomes {4,30,296,196}.
            RECT in = FrameInsets(h->style, h->exStyle);
            p->rgrc[0].left += in.left;
            p->rgrc[0].top += in.top;
            p->rgrc[0].right -= in.right;
            p->rgrc[0].bottom -= in.bottom;
        }
        return 0;
    }
    case WM_NCHITTEST:
        return HitTest(h, lParam);
    case WM_NCLBUTTONDOWN:
        StartSystemMove(h, wParam);
        return 0;
    case WM_SETICON: {
        // The old handle for that icon size is returned. Any value is stored, but only a real icon
        // object changes the icon shown on a top-level widget.
        HICON old = wParam == ICON_BIG ? h->iconBig : h->iconSmall;
        (wParam == ICON_BIG ? h->iconBig : h->iconSmall) = reinterpret_cast<HICON>(lParam);
        auto* icon = GdiAs<IconObj>(reinterpret_cast<HICON>(lParam), GdiKind::Icon);
        if (icon && h->topLevel && h->widget)
            h->widget->setWindowIcon(icon->ToQIcon());
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? h->iconBig : h->iconSmall);
    case WM_SETFONT:
        h->font = reinterpret_cast<HFONT>(wParam);
        if (auto* f = GdiAs<FontObj>(h->font, GdiKind::Font); f && h->client)
            h->client->setFont(f->font);
        // A nonzero lParam asks for the client to be redrawn.
        if (lParam && h->client)
            h->client->update();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(h->font);
    case WM_KEYDOWN:
        // Printable keys of the current event skip Qt's default handling, while all other keys get
        // it.
        if (!IsPrintableKey(h))
            RunQtDefault(h, message);
        return 0;
    default:
        // The WM_CTLCOLOR messages in this range get the system colours; every other unhandled
        // message falls through to Qt's default.
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
            return CtlColorDefault(message, reinterpret_cast<HDC>(wParam));
        RunQtDefault(h, message);
        return 0;
    }
}
