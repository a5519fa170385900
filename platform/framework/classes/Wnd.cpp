// CWnd: the window object, message-map dispatch and reflection.
#include "platform/framework/classes/Wnd.h"
#include "platform/framework/classes/App.h"
#include "platform/framework/winapi/MessageBox.h"
#include "platform/framework/winapi/WndCore.h"

#include <cstring>

using namespace qvpn;

// The root of every map chain: a table holding only the sentinel and a null base link, which ends
// the walks in FindMessageEntry and FindCommandEntry.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxMessage, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

// Walks from the object's own map through each base map, scanning every table up to its null-pfn
// sentinel. The first match wins, so a derived class's entry hides a base class's entry for the
// same message.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e)
            if (e->nSig == AfxMessage && e->nMessage == message)
                return e;
    return nullptr;
}

// Same walk as FindMessageEntry, but for command-kind entries with a matching message and code
// whose [nID, nLastID] contains id. For example, a reflect entry spanning 0 to 0xFFFF matches any
// id.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindCommandEntry(UINT message, UINT code, UINT id) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e)
            if (e->nSig == AfxCommand && e->nMessage == message && e->nCode == code && id >= e->nID &&
                id <= e->nLastID)
                return e;
    return nullptr;
}

// Answers FALSE when no entry matches; otherwise runs it and answers the handler's handled flag.
// result is written only when non-null.
BOOL CCmdTarget::OnCmdMsg(UINT id, int code, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const AFX_MSGMAP_ENTRY* e = FindCommandEntry(WM_COMMAND, static_cast<UINT>(code), id);
    if (!e)
        return FALSE;
    BOOL handled = TRUE;
    LRESULT r = e->pfn(this, wParam, lParam, &handled);
    if (result)
        *result = r;
    return handled;
}

// CWnd's own map routes the folded WM_CTLCOLOR and WM_DRAWITEM to OnCtlColor and OnDrawItem, which
// offer them to the child control first.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_CTLCOLOR()
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CWnd::~CWnd() {
    // Destroys the window only when this object is the one attached to the record. A temporary
    // from FromHandle, or an object whose record another object has taken, only forgets the
    // handle.
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        HWND h = m_hWnd;
        if (h->wnd == this)
            ::DestroyWindow(h);
        else
            m_hWnd = nullptr;
    }
}

// Only this layer attaches objects to records, and all of them are windows.
CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    // Gives only the object attached to the record, or nullptr; it never makes or returns a
    // temporary.
    return ::IsWindow(hwnd) ? static_cast<CWnd*>(hwnd->wnd) : nullptr;
}

// Prefers the attached object. Otherwise it makes one CWnd per record and stores it in hwnd->temp,
// so repeated calls for the same handle return the same pointer. This function never deletes the
// temporary.
CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!::IsWindow(hwnd))
        return nullptr;
    if (hwnd->wnd)
        return static_cast<CWnd*>(hwnd->wnd);
    if (!hwnd->temp) {
        auto* temp = new CWnd;
        temp->m_hWnd = hwnd;
        hwnd->temp = temp;
    }
    return static_cast<CWnd*>(hwnd->temp);
}

// True when any map in the chain handles WM_NCCALCSIZE or WM_NCPAINT. CWnd's own map has neither,
// so a plain CWnd answers false.
bool CWnd::DrawsOwnFrame() const {
    return FindMessageEntry(WM_NCCALCSIZE) || FindMessageEntry(WM_NCPAINT);
}

// PostNcDestroy is the last call, so nothing here touches the object after an override of it runs.
void CWnd::WindowDestroyed() {
    MainWindowDestroyed(this);
    PostNcDestroy();
}

// Adds WS_CHILD to the given style, so Create makes only child windows, with no extended style.
BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void*) {
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

// Turns rect into a position and a size, lets PreCreateWindow edit the CREATESTRUCT, then builds
// the record from the possibly edited values. For example, {10,20,110,70} gives x 10, y 20, cx
// 100, cy 50. The control id still comes from the argument, not from cs.hMenu.
BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID) {
    CREATESTRUCT cs{};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = static_cast<LONG>(style);
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.hwndParent = parent ? parent->m_hWnd : nullptr;
    cs.hMenu = reinterpret_cast<HMENU>(static_cast<uintptr_t>(id));
    // A FALSE from the override cancels creation before any record exists, and m_hWnd stays as it
    // was.
    if (!PreCreateWindow(cs))
        return FALSE;
    CreateParams p;
    p.exStyle = cs.dwExStyle;
    // A class name that PreCreateWindow set to null becomes an empty string.
    p.className = cs.lpszClass ? cs.lpszClass : "";
    p.text = cs.lpszName;
    p.style = static_cast<DWORD>(cs.style);
    p.rect = RECT{cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
    p.parent = cs.hwndParent;
    p.id = static_cast<int>(id);
    p.object = this;
    // A child starts with the parent's current font when the parent's window is valid.
    if (parent && ::IsWindow(parent->m_hWnd))
        p.font = parent->m_hWnd->font;
    HWND h = CreateWindowRecord(p, nullptr);
    if (!h) {
        // Failure clears m_hWnd. On success this method never assigns m_hWnd itself.
        m_hWnd = nullptr;
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

// Refuses a dead handle, an object that already has a window, or a record held by another object.
// PreSubclassWindow runs last, after m_hWnd and the record's link are set.
BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!::IsWindow(hwnd) || m_hWnd || (hwnd->wnd && hwnd->wnd != this))
        return FALSE;
    m_hWnd = hwnd;
    hwnd->wnd = this;
    DropTempObject(hwnd);
    PreSubclassWindow();
    return TRUE;
}

// A null parent fails without looking the item up.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    return parent ? SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id))) : FALSE;
}

// Clears the record's link only when it points to this object, so unsubclassing never detaches
// another object. m_hWnd is cleared either way, and the old handle is returned.
HWND CWnd::UnsubclassWindow() {
    HWND h = m_hWnd;
    if (::IsWindow(h) && h->wnd == this)
        h->wnd = nullptr;
    m_hWnd = nullptr;
    return h;
}

// Unlike SubclassWindow, this doesn't require m_hWnd to be empty and calls no PreSubclassWindow
// hook.
BOOL CWnd::Attach(HWND hwnd) {
    if (!::IsWindow(hwnd) || (hwnd->wnd && hwnd->wnd != this))
        return FALSE;
    m_hWnd = hwnd;
    hwnd->wnd = this;
    return TRUE;
}

HWND CWnd::Detach() {
    return UnsubclassWindow();
}

void CWnd::SetWindowText(LPCSTR text) {
    ::SetWindowTextA(m_hWnd, text);
}

int CWnd::GetWindowText(LPSTR buffer, int size) const {
    return ::GetWindowTextA(m_hWnd, buffer, size);
}

// Sizes the buffer as the length plus one for the terminator, then builds the string from the
// count actually copied, so text that shrank between the two calls isn't padded.
void CWnd::GetWindowText(CString& text) const {
    int length = ::GetWindowTextLengthA(m_hWnd);
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    int n = ::GetWindowTextA(m_hWnd, buffer.data(), length + 1);
    text = CString(buffer.data(), n);
}

int CWnd::GetWindowTextLength() const {
    return ::GetWindowTextLengthA(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL enable) {
    return ::EnableWindow(m_hWnd, enable);
}
BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}
BOOL CWnd::ShowWindow(int command) {
    return ::ShowWindow(m_hWnd, command);
}
BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}
BOOL CWnd::IsIconic() const {
    return ::IsIconic(m_hWnd);
}
BOOL CWnd::IsZoomed() const {
    return ::IsZoomed(m_hWnd);
}
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
void CWnd::MoveWindow(LPCRECT r, BOOL repaint) {
    MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
}
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    // HWND_TOP passed as a CWnd pointer is recognised by its value and passed through. Any other
    // non-null pointer gives that object's window, and null gives a null handle.
    HWND after = insertAfter == reinterpret_cast<const CWnd*>(HWND_TOP) ? HWND_TOP
                 : insertAfter                                          ? insertAfter->m_hWnd
                                                                        : nullptr;
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
}
void CWnd::GetClientRect(LPRECT rect) const {
    ::GetClientRect(m_hWnd, rect);
}
void CWnd::GetWindowRect(LPRECT rect) const {
    ::GetWindowRect(m_hWnd, rect);
}
void CWnd::ClientToScreen(LPPOINT p) const {
    ::ClientToScreen(m_hWnd, p);
}
// Converts the two corners separately by reading left/top and right/bottom as POINTs, which relies
// on RECT's field order.
void CWnd::ClientToScreen(LPRECT r) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}
void CWnd::ScreenToClient(LPPOINT p) const {
    ::ScreenToClient(m_hWnd, p);
}
void CWnd::ScreenToClient(LPRECT r) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}

// Centres over the alternate owner, else over a child's parent, else over the screen. For example,
// a 200x100 window on a 1920x1080 screen goes to x (1920-200)/2 = 860 and y (1080-100)/2 = 490.
void CWnd::CenterWindow(CWnd* alternateOwner) {
    RECT w;
    GetWindowRect(&w);
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // A top-level window with no alternate owner always centres on the screen.
    HWND owner =
        alternateOwner ? alternateOwner->m_hWnd : (m_hWnd && !m_hWnd->topLevel ? m_hWnd->parent : nullptr);
    if (::IsWindow(owner))
        ::GetWindowRect(owner, &area);
    int width = w.right - w.left, height = w.bottom - w.top;
    int x = area.left + ((area.right - area.left) - width) / 2;
    int y = area.top + ((area.bottom - area.top) - height) / 2;
    // The centre was computed in screen coordinates, and a child's position is relative to its
    // parent's client area, so it is converted here.
    if (m_hWnd && !m_hWnd->topLevel && m_hWnd->parent) {
        POINT p{x, y};
        ::ScreenToClient(m_hWnd->parent, &p);
        x = p.x;
        y = p.y;
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::SetWindowRgn(HRGN rgn, BOOL redraw) {
    return ::SetWindowRgn(m_hWnd, rgn, redraw);
}

void CWnd::Invalidate(BOOL erase) {
    ::InvalidateRect(m_hWnd, nullptr, erase);
}
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) {
    ::InvalidateRect(m_hWnd, rect, erase);
}
void CWnd::ValidateRect(LPCRECT rect) {
    ::ValidateRect(m_hWnd, rect);
}
void CWnd::UpdateWindow() {
    ::UpdateWindow(m_hWnd);
}
BOOL CWnd::RedrawWindow(LPCRECT rect, CRgn* rgn, UINT flags) {
    return ::RedrawWindow(m_hWnd, rect, rgn ? static_cast<HRGN>(*rgn) : nullptr, flags);
}
CDC* CWnd::GetDC() {
    return CDC::FromHandle(::GetDC(m_hWnd));
}
CDC* CWnd::GetWindowDC() {
    return CDC::FromHandle(::GetWindowDC(m_hWnd));
}
int CWnd::ReleaseDC(CDC* dc) {
    return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0;
}

CWnd* CWnd::SetFocus() {
    return FromHandle(::SetFocus(m_hWnd));
}
CWnd* CWnd::GetFocus() {
    return FromHandle(::GetFocus());
}
CWnd* CWnd::WindowFromPoint(POINT point) {
    return FromHandle(::WindowFromPoint(point));
}
CWnd* CWnd::GetActiveWindow() {
    return FromHandle(::GetActiveWindow());
}
CWnd* CWnd::SetCapture() {
    return FromHandle(::SetCapture(m_hWnd));
}
DWORD CWnd::GetStyle() const {
    return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE));
}
DWORD CWnd::GetExStyle() const {
    return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE));
}
namespace {

// Style and extended style change the same way; `index` names which.
BOOL ModifyStyleLong(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags) {
    if (!::IsWindow(hwnd))
        return FALSE;
    DWORD style = static_cast<DWORD>(::GetWindowLongA(hwnd, index));
    // For example, style 0x50010000 with remove 0x00010000 and add 0x00800000 gives 0x50800000. A
    // result equal to the old style returns FALSE without writing or repositioning.
    DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return FALSE;
    ::SetWindowLongA(hwnd, index, static_cast<LONG>(changed));
    // Non-zero flags trigger a SetWindowPos that neither moves, sizes, reorders nor activates,
    // carrying the caller's flags with it.
    if (flags)
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

} // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
    return ModifyStyleLong(m_hWnd, GWL_STYLE, remove, add, flags);
}
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
    return ModifyStyleLong(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}
CWnd* CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}
CWnd* CWnd::GetTopLevelParent() const {
    HWND h = m_hWnd;
    // Climbs parent links until a top-level record, so a top-level window gives itself. A chain
    // that ends in an invalid handle gives FromHandle's nullptr.
    while (::IsWindow(h) && !h->topLevel)
        h = h->parent;
    return FromHandle(h);
}
CWnd* CWnd::GetDlgItem(int id) const {
    return FromHandle(::GetDlgItem(m_hWnd, id));
}
// Writes the raw handle without wrapping it in an object, and does nothing when out is null.
void CWnd::GetDlgItem(int id, HWND* out) const {
    if (out)
        *out = ::GetDlgItem(m_hWnd, id);
}
int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(m_hWnd);
}
int CWnd::SetDlgCtrlID(int id) {
    return static_cast<int>(::SetWindowLongA(m_hWnd, GWL_ID, id));
}
// A null font sends a null handle.
void CWnd::SetFont(CFont* font, BOOL redraw) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}
CFont* CWnd::GetFont() const {
    return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
}
HICON CWnd::SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}
HICON CWnd::GetIcon(BOOL big) const {
    return reinterpret_cast<HICON>(SendMessage(WM_GETICON, big ? ICON_BIG : ICON_SMALL));
}
// Walks upward from wnd's parent, so any descendant answers TRUE. A null wnd, or wnd equal to this
// window, answers FALSE.
BOOL CWnd::IsChild(const CWnd* wnd) const {
    for (HWND h = wnd ? ::GetParent(wnd->m_hWnd) : nullptr; h; h = ::GetParent(h))
        if (h == m_hWnd)
            return TRUE;
    return FALSE;
}
BOOL CWnd::SetDlgItemText(int id, LPCSTR text) {
    return ::SetWindowTextA(::GetDlgItem(m_hWnd, id), text);
}
// A missing item empties text and returns 0. Otherwise the result is the length of the text read.
UINT CWnd::GetDlgItemText(int id, CString& text) const {
    CWnd* item = GetDlgItem(id);
    if (!item) {
        text.Empty();
        return 0;
    }
    item->GetWindowText(text);
    return static_cast<UINT>(text.GetLength());
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) {
    return ::SetTimer(m_hWnd, id, elapse, proc);
}
BOOL CWnd::KillTimer(UINT_PTR id) {
    return ::KillTimer(m_hWnd, id);
}
int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
    return ::MessageBoxA(m_hWnd, text, caption ? caption : "", type);
}
const MSG* CWnd::GetCurrentMessage() {
    return CurrentMessage();
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

// DefWindowProc runs only when OnWndMsg returns FALSE: either no entry matched, or the handler
// cleared handled.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Commands skip the message-entry search and go through OnCommand. A handled command answers
    // 1, and an unhandled one goes on to DefWindowProc.
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *result = 1;
            return TRUE;
        }
        return FALSE;
    }
    // Every WM_CTLCOLOR* message is folded into the one WM_CTLCOLOR entry, with an AFX_CTLCOLOR on
    // this stack frame; for example, WM_CTLCOLORMSGBOX gives kind 0. Once an entry exists, this
    // returns TRUE even when the handler answers a null brush.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_CTLCOLOR);
        if (!e)
            return FALSE;
        AFX_CTLCOLOR cc{reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam),
                        message - WM_CTLCOLORMSGBOX};
        BOOL handled = TRUE;
        *result = e->pfn(this, wParam, reinterpret_cast<LPARAM>(&cc), &handled);
        return TRUE;
    }
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message);
    if (!e)
        return FALSE;
    BOOL handled = TRUE;
    *result = e->pfn(this, wParam, lParam, &handled);
    return handled;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Reflection comes first, so a control that handles its own notification keeps the parent's map
// from seeing it. A null control handle skips reflection and goes straight to the parent's map.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    int code = HIWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    if (control && ReflectLastMsg(control))
        return TRUE; // the control handled its own notification
    return OnCmdMsg(id, code, wParam, lParam, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return ReflectChildNotify(message, wParam, lParam, result);
}

// Searches this control's own reflect entries: WM_COMMAND by notification code, colour messages
// with their kind in lParam, and WM_DRAWITEM. For the first two, result is written only when
// handled; for WM_DRAWITEM it is written whenever result is non-null.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND) {
        const AFX_MSGMAP_ENTRY* e = FindCommandEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0);
        if (!e)
            return FALSE;
        BOOL handled = TRUE;
        LRESULT r = e->pfn(this, wParam, lParam, &handled);
        if (handled && result)
            *result = r;
        return handled;
    }
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_REFLECT_BASE + WM_CTLCOLOR);
        if (!e)
            return FALSE;
        BOOL handled = TRUE;
        // The kind replaces the device-context lParam. For example, WM_CTLCOLORMSGBOX arrives as
        // 0, matching what ON_WM_CTLCOLOR_REFLECT casts to UINT.
        LRESULT r = e->pfn(this, wParam, static_cast<LPARAM>(message - WM_CTLCOLORMSGBOX), &handled);
        if (handled && result)
            *result = r;
        return handled;
    }
    if (message == WM_DRAWITEM) {
        const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_REFLECT_BASE + WM_DRAWITEM);
        if (!e)
            return FALSE;
        BOOL handled = TRUE;
        LRESULT r = e->pfn(this, wParam, lParam, &handled);
        if (result)
            *result = r;
        return handled;
    }
    return FALSE;
}

// Reads the message now being dispatched from CurrentMessage rather than from arguments, so it
// must run while that message is being handled. It reaches only controls with an attached object.
BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
    CWnd* control = FromHandlePermanent(child);
    const MSG* m = CurrentMessage();
    if (!control || !m)
        return FALSE;
    return control->OnChildNotify(m->message, m->wParam, m->lParam, result);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) {
    return TRUE;
}
void CWnd::PreSubclassWindow() {}
void CWnd::PostNcDestroy() {}
void CWnd::DoDataExchange(CDataExchange*) {}

// Sends the message being dispatched to DefWindowProc only when it targets this window. Otherwise,
// or when no message is in progress, it answers 0. The On… handlers below rely on this to fall
// back to default handling.
LRESULT CWnd::Default() {
    const MSG* m = CurrentMessage();
    if (!m || m->hwnd != m_hWnd)
        return 0;
    return DefWindowProc(m->message, m->wParam, m->lParam);
}

int CWnd::OnCreate(LPCREATESTRUCT) {
    return static_cast<int>(Default());
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnMove(int, int) {
    Default();
}
void CWnd::OnPaint() {
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnNcPaint() {
    Default();
}
BOOL CWnd::OnNcActivate(BOOL) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) {
    Default();
}
LRESULT CWnd::OnNcHitTest(CPoint) {
    return Default();
}
void CWnd::OnNcMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnNcLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnNcLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnNcMouseLeave() {
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnMouseLeave() {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
void CWnd::OnClose() {
    Default();
}
// The control's own reflected CtlColor wins. The parent falls back to Default only when the
// control has no attached object, has no reflect entry, or answers a null brush.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd* wnd, UINT) {
    LRESULT r = 0;
    if (wnd && ReflectLastMsg(wnd->m_hWnd, &r))
        return reinterpret_cast<HBRUSH>(r);
    return reinterpret_cast<HBRUSH>(Default());
}
// Stops as soon as the item's control reflects the draw. Otherwise, including a null dis, the
// message goes to Default.
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
    if (dis && ReflectLastMsg(dis->hwndItem))
        return;
    Default();
}
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) {
    Default();
}
HCURSOR CWnd::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(Default());
}
void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT) {
    Default();
}
