// Creating and destroying windows, their widgets, styles, texts and frames.
#include "platform/framework/winapi/WndCore.h"

#include <QAccessible>
#include <QComboBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>

#include <strings.h>

namespace qvpn {

// A plain host for a client area; its events go through HostEvent to the record.
QWidget* NewHostWidget(HWND h, QWidget* parent) {
    return new Host<QWidget>(h, false, parent);
}

void DropTempObject(HWND h) {
    if (!h->temp)
        return;
    // The object's handle is cleared before it is deleted, so it no longer refers to the record
    // while being deleted.
    h->temp->SetHandle(nullptr);
    delete h->temp;
    h->temp = nullptr;
}

namespace {

bool PlainDefProc(HWND, UINT, WPARAM, LPARAM, LRESULT*) {
    return false;
}

// The class used for an unregistered name: a plain host widget, and a default procedure that
// leaves every message to the generic one.
const WndClass kPlainClass{"", &NewHostWidget, &PlainDefProc};

void SetupHost(QWidget* w) {
    // Mouse tracking gives move events without a pressed button. Closing must not delete the
    // widget, because teardown decides when it goes.
    w->setMouseTracking(true);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
}

} // namespace

RECT FrameInsets(DWORD style, DWORD exStyle) {
    int frame = 0;
    // Only one frame width applies: thick frame first, then dialog frame, then a single border.
    // Since WS_CAPTION includes the border and dialog-frame bits, a caption without a thick frame
    // gets the dialog frame width.
    if (style & WS_THICKFRAME)
        frame = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        frame = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        frame = GetSystemMetrics(SM_CXBORDER);
    RECT r{frame, frame, frame, frame};
    // Example: WS_THICKFRAME | WS_CAPTION, with a frame metric of 4 and a caption of 19, gives
    // insets {4, 23, 4, 4}; adding WS_EX_CLIENTEDGE makes them {6, 25, 6, 6}.
    if ((style & WS_CAPTION) == WS_CAPTION)
        r.top += GetSystemMetrics(SM_CYCAPTION);
    if (exStyle & WS_EX_CLIENTEDGE) {
        r.left += 2;
        r.top += 2;
        r.right += 2;
        r.bottom += 2;
    }
    return r;
}

void LayoutNonClient(HWND h) {
    QWidget* outer = h->widget;
    QWidget* client = h->client;
    // Only windows that draw their own frame have a client separate from the outer widget to
    // place.
    if (!outer || !client || !h->frameless)
        return;
    QRect window = outer->geometry();
    NCCALCSIZE_PARAMS params{};
    WINDOWPOS pos{h, nullptr, window.x(), window.y(), window.width(), window.height(), 0};
    // All three rectangles start as the window rectangle in outer coordinates; the handler shrinks
    // rgrc[0] to the client.
    params.rgrc[0] = params.rgrc[1] = params.rgrc[2] = FromQRect(window);
    params.lppos = &pos;
    Dispatch(h, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    // A WM_NCCALCSIZE handler may have destroyed the window.
    if (!IsLive(h))
        return;
    RECT c = params.rgrc[0];
    // Example: a window at (100, 50), 400×300, with a returned client of {104, 80, 496, 346},
    // gives a client at (4, 30), 392×266. Negative sizes become 0, and the result is clipped to
    // the window.
    QRect inWindow(c.left - window.x(), c.top - window.y(), std::max(0, int(c.right - c.left)),
                   std::max(0, int(c.bottom - c.top)));
    inWindow = inWindow.intersected(QRect(QPoint(0, 0), window.size()));
    h->clientInWindow = FromQRect(inWindow);
    client->setGeometry(inWindow);
}

bool WindowSystemShapes() {
    QString platform = QGuiApplication::platformName();
    // Only these three platform plugins count; any other, Wayland included, gets the translucent
    // fallback.
    return platform == u"xcb" || platform == u"windows" || platform == u"cocoa";
}

void ApplyMinMaxInfo(HWND h) {
    QWidget* w = h->widget;
    if (!w)
        return;
    MINMAXINFO info{};
    // Defaults are the screen size for the maximum and 112×27 for the minimum track size. The
    // handler may change them, but only the minimum track size is applied.
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    info.ptMaxSize = POINT{cx, cy};
    info.ptMaxTrackSize = POINT{cx, cy};
    info.ptMinTrackSize = POINT{112, 27};
    Dispatch(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    if (!IsLive(h) || !w)
        return;
    // The minimum is for the whole window; a window with a system frame sizes its client.
    RECT in = h->frameless ? RECT{0, 0, 0, 0} : FrameInsets(h->style, h->exStyle);
    // Example: a minimum of 300×200 with insets {4, 23, 4, 4} gives the widget a minimum of
    // 292×173; a frameless window takes the whole size.
    w->setMinimumSize(std::max(0, int(info.ptMinTrackSize.x - in.left - in.right)),
                      std::max(0, int(info.ptMinTrackSize.y - in.top - in.bottom)));
}

void ApplyStyleToWidget(HWND h) {
    QWidget* w = h->client;
    if (!w)
        return;
    bool enabled = !(h->style & WS_DISABLED);
    // A top-level window is disabled as a whole through its outer widget, a child through its
    // client.
    if (h->topLevel && h->widget)
        h->widget->setEnabled(enabled);
    else
        w->setEnabled(enabled);
    if (auto* edit = dynamic_cast<QLineEdit*>(w)) {
        edit->setEchoMode(h->style & ES_PASSWORD ? QLineEdit::Password : QLineEdit::Normal);
        edit->setReadOnly(h->style & ES_READONLY);
        // Centre alignment wins over right alignment; the line gets a frame when it has a border
        // or a client edge.
        edit->setAlignment((h->style & ES_CENTER)  ? Qt::AlignHCenter
                           : (h->style & ES_RIGHT) ? Qt::AlignRight
                                                   : Qt::AlignLeft);
        edit->setFrame((h->style & WS_BORDER) || (h->exStyle & WS_EX_CLIENTEDGE));
    }
    if (!h->topLevel) {
        // Edits and combo boxes take focus even without WS_TABSTOP; top-level windows keep the
        // focus policy they have.
        bool focusable =
            (h->style & WS_TABSTOP) || dynamic_cast<QLineEdit*>(w) || dynamic_cast<QComboBox*>(w);
        w->setFocusPolicy(focusable ? Qt::StrongFocus : Qt::NoFocus);
    }
    w->update();
}

void UpdateWidgetText(HWND h) {
    QString text = ToQString(h->text.GetString(), h->text.GetLength());
    if (h->topLevel && h->widget)
        h->widget->setWindowTitle(text);
    if (auto* edit = dynamic_cast<QLineEdit*>(h->client.data())) {
        // The text is set only when it differs, since QLineEdit::setText clears the selection and
        // undo history and moves the cursor to the end.
        if (edit->text() != text)
            edit->setText(text);
    } else if (auto* combo = dynamic_cast<QComboBox*>(h->client.data())) {
        // A combo box that is not editable ignores the text.
        if (combo->isEditable())
            combo->setEditText(text);
    }
    if (h->widget)
        h->widget->update();
    if (h->client)
        h->client->update();
    // A label names the field beside it; readers hear a new text at once.
    if (h->parent && strcasecmp(h->className.GetString(), "Static") == 0)
        NameFieldsAfterLabels(h->parent);
    bool field = dynamic_cast<QLineEdit*>(h->client.data()) || dynamic_cast<QComboBox*>(h->client.data());
    // Fields are named after their labels, so a change of their own text raises no name event;
    // other windows announce the change only while assistive technology is active.
    if (h->client && !field && QAccessible::isActive()) {
        QAccessibleEvent e(h->client.data(), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&e);
    }
}

HWND CreateWindowRecord(const CreateParams& p, LPCREATESTRUCT csOut) {
    EnsureCore();
    // Records are made only on the GUI thread; any other thread gets nullptr.
    if (!OnGuiThread())
        return nullptr;
    const WndClass* cls = FindWndClass(p.className);
    if (!cls)
        cls = &kPlainClass;
    // A child style needs a live parent; for a top-level window a parent is kept only when it is
    // live.
    if ((p.style & WS_CHILD) && !IsLive(p.parent))
        return nullptr;
    HWND h = new HWND__;
    h->cls = cls;
    h->className = p.className;
    h->id = p.id;
    h->style = static_cast<DWORD>(p.style);
    h->exStyle = p.exStyle;
    h->text = p.text ? p.text : "";
    h->parent = IsLive(p.parent) ? p.parent : nullptr;
    h->topLevel = !(p.style & WS_CHILD);
    h->isDialog = p.dialog;
    h->font = p.font;
    // The record is live before the object gets its handle, so calls the object makes through the
    // handle already reach it.
    AddLive(h);
    if (h->parent && !h->topLevel)
        h->parent->children.push_back(h);
    if (p.object) {
        p.object->SetHandle(h);
        h->wnd = p.object;
    }
    QRect rect = ToQRect(p.rect);
    if (h->topLevel) {
        h->frameless = p.object && p.object->DrawsOwnFrame();
        if (h->frameless) {
            // The outer widget hosts the non-client area, and the client host sits inside it;
            // LayoutNonClient places the client once the outer geometry is set.
            auto* outer = new Host<QWidget>(h, true);
            outer->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
            // Where the window system cannot shape a window (Wayland), what a window region cuts
            // away is left transparent rather than to whatever the surface held.
            if (!WindowSystemShapes())
                outer->setAttribute(Qt::WA_TranslucentBackground);
            h->widget = outer;
            h->client = new Host<QWidget>(h, false, outer);
            SetupHost(outer);
            SetupHost(h->client);
            outer->setGeometry(rect);
            LayoutNonClient(h);
        } else {
            // Otherwise the window system draws the frame. p.rect is the whole window, so the
            // widget is shrunk by the style's standard insets down to the client.
            QWidget* w = cls->createWidget(h, nullptr);
            w->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                              Qt::WindowMinimizeButtonHint);
            h->widget = h->client = w;
            SetupHost(w);
            RECT in = FrameInsets(h->style, h->exStyle);
            w->setGeometry(rect.adjusted(in.left, in.top, -in.right, -in.bottom));
        }
    } else {
        // A child's widget goes into the parent's client widget, at a rectangle in client
        // coordinates.
        QWidget* w = cls->createWidget(h, h->parent ? h->parent->client.data() : nullptr);
        h->widget = h->client = w;
        SetupHost(w);
        w->setGeometry(rect);
    }
    if (h->font) {
        if (auto* f = GdiAs<FontObj>(h->font, GdiKind::Font))
            h->client->setFont(f->font);
    }
    // Dialogs get no PreSubclassWindow here. Any call that dispatches may destroy the window,
    // hence the IsLive checks that follow.
    if (p.object && !p.dialog)
        p.object->PreSubclassWindow();
    if (!IsLive(h))
        return nullptr;
    ApplyStyleToWidget(h);
    UpdateWidgetText(h);

    // cs mirrors the record, with the rectangle as given, and is copied out to the caller before
    // WM_CREATE.
    CREATESTRUCTA cs{};
    cs.hwndParent = h->parent;
    cs.x = p.rect.left;
    cs.y = p.rect.top;
    cs.cx = p.rect.right - p.rect.left;
    cs.cy = p.rect.bottom - p.rect.top;
    cs.style = static_cast<LONG>(h->style);
    cs.dwExStyle = h->exStyle;
    cs.lpszName = h->text.GetString();
    cs.lpszClass = p.className;
    if (csOut)
        *csOut = cs;
    // A WM_CREATE result of -1 fails the creation and destroys the window.
    if (Dispatch(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!IsLive(h))
        return nullptr;
    SendSizeIfChanged(h);
    if (h->topLevel)
        ApplyMinMaxInfo(h);
    if (!IsLive(h))
        return nullptr;
    // A child widget follows WS_VISIBLE directly; a visible top-level window that is not a dialog
    // is shown through ShowWindow.
    if (!h->topLevel)
        h->widget->setVisible(h->style & WS_VISIBLE);
    else if ((h->style & WS_VISIBLE) && !p.dialog)
        ShowWindow(h, SW_SHOW);
    return h;
}

namespace {

// WM_DESTROY reaches a parent before its children. The loop runs over a copy of the list because
// handlers may destroy children.
void SendDestroy(HWND h) {
    Dispatch(h, WM_DESTROY, 0, 0);
    std::vector<HWND> children = h->children;
    for (HWND c : children)
        if (IsLive(c))
            SendDestroy(c);
}

// Teardown runs in the reverse order: children finish before their parent gets WM_NCDESTROY.
void FinishDestroy(HWND h) {
    std::vector<HWND> children = h->children;
    for (HWND c : children)
        if (IsLive(c))
            FinishDestroy(c);
    Dispatch(h, WM_NCDESTROY, 0, 0);
    for (auto& [id, qid] : h->timers)
        if (h->client)
            h->client->killTimer(qid);
    h->timers.clear();
    // From here the record is dead and not live, so dispatch and IsWindow refuse it; pointers to
    // it stay valid until the deferred free.
    h->dead = true;
    RemoveLive(h);
    if (h->parent) {
        auto& siblings = h->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
    }
    // Clearing the hosts' handle stops their events from reaching the record and makes
    // HwndOfWidget pass over them.
    for (QWidget* w : {h->widget.data(), h->client.data()})
        if (auto* host = dynamic_cast<HostBase*>(w))
            host->hwnd = nullptr;
    if (h->widget) {
        // Widgets are hidden at once but deleted on a later pass, since this may run inside one of
        // their own event handlers.
        if (h->topLevel) {
            h->widget->hide();
            h->widget->deleteLater();
        } else if (!h->parent || h->parent->dead == false) {
            h->widget->hide();
            h->widget->deleteLater();
        }
    }
    // The object is detached before it hears of the destruction, so WindowDestroyed sees a cleared
    // handle.
    WindowObject* object = h->wnd;
    h->wnd = nullptr;
    DropTempObject(h);
    if (object) {
        object->SetHandle(nullptr);
        object->WindowDestroyed();
    }
    FreeRecordLater(h);
}

} // namespace

} // namespace qvpn

using namespace qvpn;

BOOL DestroyWindow(HWND hwnd) {
    // The check is repeated on the GUI thread, since the window may be destroyed while the call
    // waits there.
    if (!IsWindow(hwnd))
        return FALSE;
    return OnGui<BOOL>(FALSE, [&]() -> BOOL {
        if (!IsWindow(hwnd))
            return FALSE;
        // The guard keeps the record allocated through the whole teardown.
        BusyGuard guard(hwnd);
        // Quitting lets the dialog's modal loop return; a result already set by ending the dialog
        // is kept.
        if (hwnd->modalLoop) {
            // A modal dialog destroyed from outside ends its run as a cancel.
            if (!hwnd->endDialog)
                hwnd->modalResult = IDCANCEL;
            hwnd->endDialog = true;
            hwnd->modalLoop->quit();
        }
        SendDestroy(hwnd);
        // A WM_DESTROY handler may already have destroyed the window completely.
        if (IsLive(hwnd))
            FinishDestroy(hwnd);
        return TRUE;
    });
}
