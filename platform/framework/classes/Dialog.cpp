/*
 * Builds dialogs from compiled templates: dialog units are turned into pixels from the font's base
 * units, then the dialog window and its child controls are created, WM_INITDIALOG is sent and
 * focus is set. DoModal runs a nested Qt event loop that EndDialog quits, and reads the stored
 * result once the loop returns. PreTranslateMessage gives Escape, Enter and Tab their dialog
 * meaning by turning them into IDOK and IDCANCEL commands and focus moves between tab stops. The
 * DDX functions and UpdateData move values between controls and members, and record a failure for
 * each control id that cannot be found.
 */
#include "platform/framework/classes/Dialog.h"
#include "platform/framework/classes/App.h"
#include "platform/framework/winapi/WndCore.h"

#include <QEventLoop>
#include <QFontMetrics>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace qvpn {

// Base units are cached per face and point size. A null face counts as "MS Shell Dlg".
SIZE DialogBaseUnits(const char* faceUtf8, WORD pointSize) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, WORD>, SIZE> cache;
    std::string face = faceUtf8 ? faceUtf8 : "MS Shell Dlg";
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find({face, pointSize});
    if (it != cache.end())
        return it->second;
    LOGFONTA lf{};
    // Converts points to a negative pixel character height.
    lf.lfHeight = -MulDiv(pointSize, kLogPixels, 72);
    lf.lfWeight = FW_NORMAL;
    CString cp949 = CString::FromUtf8(face);
    std::strncpy(lf.lfFaceName, cp949.GetString(), LF_FACESIZE - 1);
    QFontMetrics fm(MakeQFont(lf));
    int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The width is the rounded average of the 52 letters. For example, a width of 312 gives (312 /
    // 26 + 1) / 2 = 6, and the height is the font's line height.
    SIZE units{(width / 26 + 1) / 2, fm.height()};
    cache[{face, pointSize}] = units;
    return units;
}

// One horizontal dialog unit is a quarter of the base width and one vertical unit is an eighth of
// the base height. For example, with base {6, 13}, x = 10 gives MulDiv(10, 6, 4) = 15 and y = 8
// gives 13.
RECT DialogUnitsToPixels(SIZE base, int x, int y, int cx, int cy) {
    int left = MulDiv(x, base.cx, 4), top = MulDiv(y, base.cy, 8);
    return RECT{left, top, left + MulDiv(cx, base.cx, 4), top + MulDiv(cy, base.cy, 8)};
}

namespace {

// Tab stops are kept in creation order, without destroyed, hidden or disabled controls.
std::vector<HWND> TabStops(HWND dialog) {
    std::vector<HWND> stops;
    for (HWND c : dialog->children)
        if (!c->dead && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
            stops.push_back(c);
    return stops;
}

// Owner-drawn buttons count as push buttons, so Enter clicks them when they have focus.
bool IsPushButton(HWND h) {
    if (!IsWindow(h) || h->className.CompareNoCase("Button") != 0)
        return false;
    DWORD type = h->style & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

// Walks up parents but stops after the first top-level window, so windows owned by another
// top-level window are not inside the dialog.
bool Within(HWND h, HWND dialog) {
    for (; IsWindow(h); h = h->topLevel ? nullptr : h->parent)
        if (h == dialog)
            return true;
    return false;
}

} // namespace

} // namespace qvpn

using namespace qvpn;

// Any missing control marks the whole exchange as failed.
HWND CDataExchange::PrepareCtrl(int id) {
    HWND h = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, id) : nullptr;
    if (!h)
        m_bFailed = TRUE;
    return h;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // A control that is already attached is skipped, so calling UpdateData again does not subclass
    // it twice.
    if (control.m_hWnd)
        return;
    HWND h = dx->PrepareCtrl(id);
    if (h && !control.SubclassWindow(h))
        dx->m_bFailed = TRUE;
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    HWND h = dx->PrepareCtrl(id);
    if (!h)
        return;
    if (dx->m_bSaveAndValidate) {
        CWnd::FromHandle(h)->GetWindowText(value);
    } else {
        ::SetWindowTextA(h, value);
    }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    HWND h = dx->PrepareCtrl(id);
    if (!h)
        return;
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageA(h, BM_GETCHECK, 0, 0));
    else
        ::SendMessageA(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
END_MESSAGE_MAP()

CDialog::CDialog(UINT idTemplate, CWnd* parent)
    : m_nIDHelp(idTemplate), m_nIDTemplate(idTemplate), m_pParentWnd(parent) {}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    // FALSE as soon as any control taking part in the exchange was not found.
    return !dx.m_bFailed;
}

BOOL CDialog::CreateFromTemplate(CWnd* owner, bool modal) {
    const DialogTemplate* t = FindDialogTemplate(m_nIDTemplate);
    // Fails without a template or when called off the GUI thread.
    if (!t || !OnGuiThread())
        return FALSE;
    LOGFONTA lf{};
    // A point size of 0 falls back to 8, here and for the base units below.
    lf.lfHeight = -MulDiv(t->pointSize ? t->pointSize : 8, kLogPixels, 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    CString face = CString::FromUtf8(t->faceName ? t->faceName : "MS Shell Dlg");
    std::strncpy(lf.lfFaceName, face.GetString(), LF_FACESIZE - 1);
    // Any font left over from an earlier creation is deleted before the new one is made.
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
    SIZE base = DialogBaseUnits(t->faceName, t->pointSize ? t->pointSize : 8);
    m_baseX = base.cx;
    m_baseY = base.cy;

    DWORD exStyle = t->exStyle | ((t->style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    // The template rectangle is the client area, placed relative to the owner's client origin. The
    // frame insets below then enlarge it into the window rectangle.
    RECT client = DialogUnitsToPixels(base, t->x, t->y, t->cx, t->cy);
    RECT in = FrameInsets(t->style, exStyle);
    HWND ownerHwnd = owner ? owner->m_hWnd : nullptr;
    POINT origin{0, 0};
    if (::IsWindow(ownerHwnd))
        ::ClientToScreen(ownerHwnd, &origin);
    RECT window{origin.x + client.left, origin.y + client.top, origin.x + client.right + in.left + in.right,
                origin.y + client.bottom + in.top + in.bottom};
    CString caption = CString::FromUtf8(t->caption ? t->caption : "");
    CreateParams p;
    p.exStyle = exStyle;
    p.className = "#32770";
    p.text = caption.GetString();
    // A dialog is always made top-level, even when its template says WS_CHILD.
    p.style = t->style & ~static_cast<DWORD>(WS_CHILD);
    p.rect = window;
    p.parent = ownerHwnd;
    p.object = this;
    p.dialog = true;
    p.font = static_cast<HFONT>(m_font.m_hObject);
    HWND h = CreateWindowRecord(p, nullptr);
    if (!h) {
        m_hWnd = nullptr;
        return FALSE;
    }
    // Stops if a child's creation destroyed the dialog. An item that fails to be created is
    // skipped.
    for (size_t i = 0; i < t->itemCount && ::IsWindow(h); ++i) {
        const DialogItemTemplate& item = t->items[i];
        CString text = CString::FromUtf8(item.text ? item.text : "");
        CreateParams c;
        c.exStyle = item.exStyle;
        c.className = item.className;
        c.text = text.GetString();
        c.style = item.style | WS_CHILD;
        c.rect = DialogUnitsToPixels(base, item.x, item.y, item.cx, item.cy);
        c.parent = h;
        c.id = item.id;
        c.font = p.font;
        CreateWindowRecord(c, nullptr);
    }
    if (!::IsWindow(h))
        return FALSE;
    // A template at position 0,0 is also centred on its owner.
    if ((t->style & DS_CENTER) || (t->x == 0 && t->y == 0))
        CenterWindow(owner);
    HWND first = nullptr;
    std::vector<HWND> stops = TabStops(h);
    if (!stops.empty())
        first = stops.front();
    // wParam carries the first tab stop. A nonzero answer lets the dialog take focus, using tab
    // stops counted again because the handler may have changed the controls.
    if (Dispatch(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0) && ::IsWindow(h)) {
        stops = TabStops(h);
        if (!stops.empty())
            ::SetFocus(stops.front());
    }
    if (!::IsWindow(h))
        return FALSE;
    if (modal && h->widget)
        h->widget->setWindowModality(Qt::ApplicationModal);
    if (t->style & WS_VISIBLE)
        ::ShowWindow(h, SW_SHOW);
    // Focus goes to the first tab stop if nothing else took it.
    if (!stops.empty() && ::GetFocus() == nullptr && ::IsWindow(stops.front()))
        ::SetFocus(stops.front());
    return TRUE;
}

INT_PTR CDialog::DoModal() {
    EnsureCore();
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    // The owner cannot be the dialog itself or a window that no longer exists.
    if (owner == this || (owner && !::IsWindow(owner->m_hWnd)))
        owner = nullptr;
    // -1 means the dialog could not be created.
    if (!CreateFromTemplate(owner, true))
        return -1;
    HWND h = m_hWnd;
    BusyGuard guard(h); // the record outlives a destruction inside the run
    // EndDialog may already have been called during WM_INITDIALOG, and then the loop is skipped.
    if (!h->endDialog) {
        QEventLoop loop;
        h->modalLoop = &loop;
        if (!h->endDialog)
            loop.exec(QEventLoop::DialogExec);
        if (::IsWindow(h))
            h->modalLoop = nullptr;
    }
    // A dialog destroyed during the loop answers IDCANCEL.
    INT_PTR result = ::IsWindow(h) ? h->modalResult : IDCANCEL;
    if (::IsWindow(h)) {
        ::ShowWindow(h, SW_HIDE);
        ::DestroyWindow(h);
    }
    m_font.DeleteObject();
    if (owner && ::IsWindow(owner->m_hWnd))
        ::SetFocus(owner->m_hWnd);
    return result;
}

BOOL CDialog::Create(UINT idTemplate, CWnd* parent) {
    m_nIDTemplate = idTemplate;
    m_pParentWnd = parent;
    return CreateFromTemplate(parent, false);
}

// With a modal loop running, the loop is quit and DoModal picks up the result. Without one, the
// result is only recorded, and the window is hidden only when isDialog is not set.
void CDialog::EndDialog(int result) {
    HWND h = m_hWnd;
    if (!::IsWindow(h))
        return;
    h->modalResult = result;
    h->endDialog = true;
    if (h->modalLoop)
        h->modalLoop->quit();
    else if (!h->isDialog)
        ::ShowWindow(h, SW_HIDE);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
    return OnInitDialog();
}

void CDialog::OnOK() {
    // A failed validation keeps the dialog open.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // Only key presses inside this dialog are handled here.
    if (msg->message != WM_KEYDOWN || !Within(msg->hwnd, m_hWnd))
        return FALSE;
    HWND h = m_hWnd;
    switch (msg->wParam) {
    case VK_ESCAPE:
        // Escape sends IDCANCEL even when there is no Cancel button, in which case lParam is null.
        Dispatch(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(h, IDCANCEL)));
        return TRUE;
    case VK_RETURN: {
        HWND focus = ::GetFocus();
        // A focused, enabled push button gets the click itself. Otherwise Enter goes to the
        // default button id.
        if (IsPushButton(focus) && Within(focus, h) && ::IsWindowEnabled(focus)) {
            NotifyParent(focus, BN_CLICKED);
            return TRUE;
        }
        int id = LOWORD(::SendMessageA(h, DM_GETDEFID, 0, 0));
        HWND item = ::GetDlgItem(h, id);
        if (item && !::IsWindowEnabled(item)) {
            ::MessageBeep(0);
            return TRUE;
        }
        Dispatch(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(item));
        return TRUE;
    }
    case VK_TAB:
        // The high bit means Shift is held down.
        if (GetKeyState(VK_SHIFT) & 0x8000)
            PrevDlgCtrl();
        else
            NextDlgCtrl();
        return TRUE;
    default:
        return FALSE;
    }
}

void CDialog::NextDlgCtrl() const {
    std::vector<HWND> stops = TabStops(m_hWnd);
    if (stops.empty())
        return;
    HWND focus = ::GetFocus();
    // The last tab stop, or a focus outside the tab stops, wraps to the first.
    auto it = std::find(stops.begin(), stops.end(), focus);
    ::SetFocus(it == stops.end() || it + 1 == stops.end() ? stops.front() : *(it + 1));
}

void CDialog::PrevDlgCtrl() const {
    std::vector<HWND> stops = TabStops(m_hWnd);
    if (stops.empty())
        return;
    HWND focus = ::GetFocus();
    // The first tab stop, or a focus outside the tab stops, wraps to the last.
    auto it = std::find(stops.begin(), stops.end(), focus);
    ::SetFocus(it == stops.end() || it == stops.begin() ? stops.back() : *(it - 1));
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control)
        ::SetFocus(control->m_hWnd);
}

void CDialog::SetDefID(UINT id) {
    SendMessage(DM_SETDEFID, id);
}

DWORD CDialog::GetDefID() const {
    return static_cast<DWORD>(SendMessage(DM_GETDEFID));
}

// Uses the base units of the last CreateFromTemplate and keeps MFC's meaning of the rectangle's
// edges.
void CDialog::MapDialogRect(LPRECT rect) const {
    SIZE base{m_baseX, m_baseY};
    *rect =
        DialogUnitsToPixels(base, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
}
