// Qt events become window messages: mouse, keys, focus, size, timers, closing and painting.
#include "platform/framework/winapi/GdiInternal.h"
#include "platform/framework/winapi/WndCore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QTimerEvent>
#include <QWindow>

namespace qvpn {
namespace {

bool g_haveMousePos = false;
QPoint g_mousePos;

// Runs a message whose default handling is Qt's handling of `e`.
LRESULT DispatchEvent(HWND h, HostBase* host, QEvent* e, UINT message, WPARAM wParam, LPARAM lParam) {
    EventContext ctx{h, message, e, host, false};
    EventContext* saved = CurrentEvent();
    CurrentEvent() = &ctx;
    LRESULT r = Dispatch(h, message, wParam, lParam);
    CurrentEvent() = saved;
    return r;
}

WPARAM MouseKeys(const QMouseEvent* m) {
    WPARAM keys = 0;
    if (m->buttons() & Qt::LeftButton)
        keys |= MK_LBUTTON;
    if (m->buttons() & Qt::RightButton)
        keys |= MK_RBUTTON;
    if (m->modifiers() & Qt::ShiftModifier)
        keys |= MK_SHIFT;
    if (m->modifiers() & Qt::ControlModifier)
        keys |= MK_CONTROL;
    return keys;
}

UINT MouseMessage(QEvent::Type type, Qt::MouseButton button, bool nonClient) {
    bool left = button == Qt::LeftButton;
    switch (type) {
    case QEvent::MouseMove:
        return nonClient ? WM_NCMOUSEMOVE : WM_MOUSEMOVE;
    case QEvent::MouseButtonPress:
        return nonClient ? (left ? WM_NCLBUTTONDOWN : 0) : (left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN);
    case QEvent::MouseButtonRelease:
        return nonClient ? (left ? WM_NCLBUTTONUP : 0) : (left ? WM_LBUTTONUP : WM_RBUTTONUP);
    case QEvent::MouseButtonDblClick:
        return nonClient ? (left ? WM_NCLBUTTONDBLCLK : 0) : (left ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN);
    default:
        return 0;
    }
}

LPARAM PackPoint(QPoint p) {
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(p.x())),
                      static_cast<WORD>(static_cast<short>(p.y())));
}

bool MouseEvent(HWND h, HostBase* host, QWidget* widget, QMouseEvent* m) {
    QPoint local = m->position().toPoint();
    QPoint screen = widget->mapToGlobal(local);
    SetLastMousePos(screen);
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    if (h->moving) {
        if (m->type() == QEvent::MouseMove && (m->buttons() & Qt::LeftButton)) {
            h->widget->move(screen - h->moveOffset);
        } else if (m->type() == QEvent::MouseButtonRelease || !(m->buttons() & Qt::LeftButton)) {
            h->moving = false;
            h->widget->releaseMouse();
        }
        return true;
    }
    if (host->nonClient) {
        LRESULT hit = Dispatch(h, WM_NCHITTEST, 0, PackPoint(screen));
        if (!IsLive(h))
            return true;
        if (hit == HTCLIENT && h->client) {
            // The window claims this part of its frame: it gets client input there.
            message = MouseMessage(m->type(), m->button(), false);
            wParam = MouseKeys(m);
            lParam = PackPoint(h->client->mapFromGlobal(screen));
        } else {
            message = MouseMessage(m->type(), m->button(), true);
            wParam = static_cast<WPARAM>(hit);
            lParam = PackPoint(screen);
        }
    } else {
        message = MouseMessage(m->type(), m->button(), false);
        wParam = MouseKeys(m);
        lParam = PackPoint(local);
    }
    if (!message)
        return host->BaseEvent(m);
    MSG msg{h, message, wParam, lParam, GetMessageTime(), POINT{screen.x(), screen.y()}};
    if (PreTranslateWalk(&msg))
        return true;
    if (IsLive(h))
        DispatchEvent(h, host, m, message, wParam, lParam);
    return true;
}

void SendLeave(HWND h, bool nonClient) {
    if (nonClient && h->trackNcLeave) {
        h->trackNcLeave = false;
        MSG msg{h, WM_NCMOUSELEAVE, 0, 0, GetMessageTime(), POINT{0, 0}};
        if (!PreTranslateWalk(&msg) && IsLive(h))
            Dispatch(h, WM_NCMOUSELEAVE, 0, 0);
    } else if (!nonClient && h->trackLeave) {
        h->trackLeave = false;
        Dispatch(h, WM_MOUSELEAVE, 0, 0);
    }
}

// A minimized window is shown by its icon; one that has none set is asked for the icon to show.
void ShowMinimizedIcon(HWND h) {
    if (h->iconBig || h->iconSmall)
        return;
    auto icon = reinterpret_cast<HICON>(Dispatch(h, WM_QUERYDRAGICON, 0, 0));
    auto* image = GdiAs<IconObj>(icon, GdiKind::Icon);
    if (image && IsLive(h) && h->widget)
        h->widget->setWindowIcon(image->ToQIcon());
}

int SizeType(HWND h) {
    QWidget* top = h->widget;
    if (!top || !h->topLevel)
        return SIZE_RESTORED;
    if (top->isMinimized())
        return SIZE_MINIMIZED;
    if (top->isMaximized())
        return SIZE_MAXIMIZED;
    return SIZE_RESTORED;
}

} // namespace

QPoint LastMousePos() {
    return g_haveMousePos ? g_mousePos : QCursor::pos();
}

void SetLastMousePos(QPoint p) {
    g_haveMousePos = true;
    g_mousePos = p;
}

void SendSizeIfChanged(HWND h) {
    if (!IsLive(h) || !h->client)
        return;
    QSize size = h->client->size();
    int type = SizeType(h);
    if (size == h->lastClientSize && type == h->lastSizeType)
        return;
    h->lastClientSize = size;
    h->lastSizeType = type;
    Dispatch(h, WM_SIZE, static_cast<WPARAM>(type),
             MAKELPARAM(static_cast<WORD>(size.width()), static_cast<WORD>(size.height())));
}

bool HostEvent(HostBase* host, QWidget* widget, QEvent* e) {
    HWND h = host->hwnd;
    if (!h || !IsLive(h) || h->dead)
        return host->BaseEvent(e);
    BusyGuard guard(h);
    switch (e->type()) {
    case QEvent::Paint:
        if (host->nonClient)
            PaintNonClient(h, widget);
        else
            PaintClient(h, widget, e);
        return true;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return MouseEvent(h, host, widget, static_cast<QMouseEvent*>(e));
    case QEvent::Enter:
        if (!host->nonClient && h->frameless)
            SendLeave(h, true); // from the frame into the client area
        return host->BaseEvent(e);
    case QEvent::Leave:
        SendLeave(h, host->nonClient);
        return IsLive(h) ? host->BaseEvent(e) : true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        WPARAM vk = static_cast<WPARAM>(VirtualKey(k->key()));
        if (e->type() == QEvent::KeyRelease) {
            DispatchEvent(h, host, e, WM_KEYUP, vk, 1);
        } else {
            bool printable = !k->text().isEmpty() && k->text()[0].isPrint();
            DispatchEvent(h, host, e, WM_KEYDOWN, vk, 1);
            if (printable && IsLive(h)) {
                CString ch = FromQString(k->text());
                DispatchEvent(h, host, e, WM_CHAR, static_cast<unsigned char>(ch.IsEmpty() ? 0 : ch[0]), 1);
            }
        }
        e->accept();
        return true;
    }
    case QEvent::FocusIn: {
        if (host->nonClient)
            return host->BaseEvent(e);
        DispatchEvent(h, host, e, WM_SETFOCUS, 0, 0);
        return true;
    }
    case QEvent::FocusOut: {
        if (host->nonClient || static_cast<QFocusEvent*>(e)->reason() == Qt::PopupFocusReason)
            return host->BaseEvent(e);
        HWND next = HwndOfWidget(QApplication::focusWidget());
        DispatchEvent(h, host, e, WM_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0);
        return true;
    }
    case QEvent::Resize:
        host->BaseEvent(e);
        if (h->frameless && host->nonClient)
            LayoutNonClient(h);
        if (!h->frameless || !host->nonClient)
            SendSizeIfChanged(h);
        return true;
    case QEvent::WindowStateChange:
        host->BaseEvent(e);
        SendSizeIfChanged(h);
        if (IsLive(h) && widget == h->widget.data() && h->topLevel && widget->isMinimized())
            ShowMinimizedIcon(h);
        if (IsLive(h) && h->widget)
            h->widget->update();
        return true;
    case QEvent::ActivationChange:
        if (h->topLevel && widget == h->widget.data()) {
            Dispatch(h, WM_NCACTIVATE, widget->isActiveWindow() ? TRUE : FALSE, 0);
            if (IsLive(h))
                Dispatch(h, WM_ACTIVATE, widget->isActiveWindow() ? 1 : 0, 0);
        }
        return IsLive(h) ? host->BaseEvent(e) : true;
    case QEvent::Close:
        e->ignore();
        if (h->topLevel)
            Dispatch(h, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    case QEvent::Timer: {
        int qtId = static_cast<QTimerEvent*>(e)->timerId();
        for (auto& [id, qid] : h->timers)
            if (qid == qtId) {
                UINT_PTR ourId = id;
                MSG msg{h, WM_TIMER, ourId, 0, GetMessageTime(), POINT{0, 0}};
                if (!PreTranslateWalk(&msg) && IsLive(h))
                    Dispatch(h, WM_TIMER, ourId, 0);
                return true;
            }
        return host->BaseEvent(e);
    }
    default:
        return host->BaseEvent(e);
    }
}

void PaintClient(HWND h, QWidget* widget, QEvent* e) {
    if (h->clientOverlay) {
        // What a client DC drew is shown as it was drawn.
        std::unique_ptr<QImage> overlay = std::move(h->clientOverlay);
        QPainter p(widget);
        p.drawImage(0, 0, *overlay);
        return;
    }
    bool wasInPaint = h->inPaint;
    QRegion savedRegion = h->paintRegion;
    h->inPaint = true;
    h->paintRegion = static_cast<QPaintEvent*>(e)->region();
    h->paintErase = h->eraseDue || !h->updatePending;
    h->eraseDue = false;
    h->updatePending = false;
    DispatchEvent(h, dynamic_cast<HostBase*>(widget), e, WM_PAINT, 0, 0);
    if (IsLive(h)) {
        if (h->paintPainter) {
            h->paintPainter->end();
            delete h->paintPainter;
            h->paintPainter = nullptr;
        }
        h->inPaint = wasInPaint;
        h->paintRegion = savedRegion;
    }
}

bool EnsureNcSurface(HWND h, QSize size, qreal dpr) {
    if (h->ncSurface && LogicalSizeOf(*h->ncSurface) == size && h->ncSurface->devicePixelRatio() == dpr)
        return false;
    h->ncSurface = std::make_unique<QImage>(NewImage(size, dpr, QImage::Format_ARGB32_Premultiplied));
    h->ncSurface->fill(Qt::transparent);
    return true;
}

void PaintNonClient(HWND h, QWidget* widget) {
    if (EnsureNcSurface(h, widget->size(), widget->devicePixelRatioF()))
        h->ncFresh = false;
    if (!h->ncFresh) {
        h->inNcPaint = true;
        Dispatch(h, WM_NCPAINT, 1, 0);
        if (!IsLive(h))
            return;
        h->inNcPaint = false;
    }
    if (!h->ncSurface)
        return;
    h->ncFresh = false;
    QPainter p(widget);
    // The window region holds even where the window system does not cut the window to it.
    if (!widget->mask().isEmpty())
        p.setClipRegion(widget->mask());
    p.drawImage(0, 0, *h->ncSurface);
}

void Repaint(HWND h, const QRegion* region, bool now) {
    QWidget* w = h->client;
    if (!w)
        return;
    h->updatePending = true;
    QRegion r = region ? *region : QRegion(w->rect());
    if (now && !h->inPaint && w->isVisible())
        w->repaint(r);
    else
        w->update(r);
}

} // namespace qvpn
