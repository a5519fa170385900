/*
 * Builds the main window apart from its connection side. OnInitDialog styles the labels, creates
 * the two save boxes and the button images, loads the server list and selects its first row, then
 * restores the saved login from the per-user registry key. SaveLogin stores the ID through
 * Base64Coder and the password only as the encoded output of ProtectUserData. LoadSavedLogin reads
 * both back, and it accepts an unprotected stored password as plain decoded text.
 * OnCheckBoxToggled keeps the two save boxes consistent, and g_pMainDlg gives the static dial-up
 * notifier a way to reach the window.
 */
#include "client/shell/QuorilanVPNDlg.h"

#include "client/controls/VOK_Bitmap.h"
#include "client/controls/VpnHelpDlg.h"
#include "client/settings/Base64Coder.h"
#include "client/settings/RegistryEx.h"
#include "client/shell/LoadServerList.h"
#include "platform/framework/classes/App.h"
#include "platform/services/DataProtection.h"

#include <algorithm>
#include <string>

namespace {

constexpr int IDD_QUORILANVPN_DIALOG = 102;
constexpr UINT IDR_MAINFRAME = 128;
constexpr int IDC_COMBO_SERVER = 1004;
constexpr int IDC_GROUP_CONNECTION = 1005;
constexpr int IDC_STATIC_USERID = 1006;
constexpr int IDC_STATIC_PASSWORD = 1007;
constexpr int IDC_STATIC_SERVER = 1008;
constexpr int IDC_BUTTON_CONNECT = 1009;
constexpr int IDC_BUTTON_DISCONNECT = 1010;
constexpr int IDC_EDIT_USERID = 1011;
constexpr int IDC_EDIT_PASSWORD = 1012;
constexpr int IDC_STATIC_STATUS_CAPTION = 1013;
constexpr int IDC_STATIC_ELAPSED_CAPTION = 1014;
constexpr int IDC_STATIC_STATUS = 1015;
constexpr int IDC_STATIC_ELAPSED = 1016;
constexpr int IDC_BUTTON_SERVER_INFO = 1018;
constexpr UINT IDB_CHECKBOX = 153;
constexpr UINT IDB_DISCONNECT = 154;
constexpr UINT IDB_CONNECT = 155;
constexpr UINT IDC_CHECK_SAVE_ID = 2010;
constexpr UINT IDC_CHECK_SAVE_PASSWORD = 2011;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr BYTE kLabelStyle = 0x41; // bold, left-aligned
// Invalidates, erases and repaints at once, so a box whose m_bChecked was set directly shows its
// new state.
constexpr UINT kRedrawNow = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW;

// Gives the box its strip and makes its window; on failure the window goes on without it.
void CreateSaveBox(VOK::VOK_Control::VOK_CheckBoxEx& box, CWnd* parent, const CRect& rect, UINT id,
                   LPCSTR text) {
    VOK::VOK_Control::VOK_Bitmap strip(kMagenta);
    strip.LoadBitmap(IDB_CHECKBOX);
    box.SetBitmap(static_cast<HBITMAP>(strip.Detach()));
    box.m_rcCreate = rect;
    // If SetBitmap left no m_pMemBm, the box is not created at all; either failure skips the
    // styling below.
    if (!box.m_pMemBm || !box.Create("VOK_CheckBoxEx", 0x50014002, box.m_rcCreate, parent, id)) {
        AfxMessageBox(KSTR("체크박스 생성 실패!"), MB_OK);
        return;
    }
    box.m_nLastFrame = 3;
    box.m_bHorizontal = TRUE;
    box.ShowWindow(SW_SHOW);
    box.SetWindowText(text);
    box.m_crText = kBlack;
}

void LoadStrip(VOK::VOK_Control::VOK_ButtonEx& button, UINT id) {
    VOK::VOK_Control::VOK_Bitmap strip(kMagenta);
    strip.LoadBitmap(id);
    button.m_nFrameKind = 1;
    button.m_bHorizontal = TRUE;
    button.SetBitmap(static_cast<HBITMAP>(strip.Detach()));
    button.m_bTransparent = TRUE;
    button.m_crTransparent = kMagenta;
}

// The text a stored Base64 value decodes to, up to its first NUL.
CString DecodeStored(Base64Coder& coder, const CString& stored) {
    // The coder keeps the decoded bytes and the input text after this returns, and LoadSavedLogin
    // reads both to rebuild the password blob.
    coder.DecodeBytes(stored.GetString(), stored.GetLength());
    return CString(coder.PlainData());
}

} // namespace

// Set by each constructor and cleared by the destructor of the window it points to.
CQuorilanVPNDlg* g_pMainDlg = nullptr;

BEGIN_MESSAGE_MAP(CQuorilanVPNDlg, CSkinDlg)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_MESSAGE(WM_CHECKBOX_TOGGLED, &CQuorilanVPNDlg::OnCheckBoxToggled)
ON_MESSAGE(WM_RASDIAL_EVENT, &CQuorilanVPNDlg::OnRasDialEvent)
ON_BN_CLICKED(IDC_BUTTON_CONNECT, &CQuorilanVPNDlg::OnBnClickedConnect)
ON_BN_CLICKED(IDC_BUTTON_DISCONNECT, &CQuorilanVPNDlg::OnBnClickedDisconnect)
ON_BN_CLICKED(IDC_BUTTON_SERVER_INFO, &CQuorilanVPNDlg::OnBnClickedServerInfo)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_CBN_SELCHANGE(IDC_COMBO_SERVER, &CQuorilanVPNDlg::OnCbnSelchangeServer)
END_MESSAGE_MAP()

CQuorilanVPNDlg::CQuorilanVPNDlg() : m_nServerIndex(-1) {
    m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDR_MAINFRAME)
                          : ::LoadIconA(nullptr, MAKEINTRESOURCEA(IDR_MAINFRAME));
    g_pMainDlg = this;
}

CQuorilanVPNDlg::~CQuorilanVPNDlg() {
    // A dial-up notification that comes late must not reach a window that is gone.
    if (g_pMainDlg == this)
        g_pMainDlg = nullptr;
    // The loaded icon is ours here, where Windows would share one copy per process.
    if (m_hIcon)
        ::DestroyIcon(m_hIcon);
}

void CQuorilanVPNDlg::DoDataExchange(CDataExchange* dx) {
    CSkinDlg::DoDataExchange(dx);
    DDX_Control(dx, IDC_GROUP_CONNECTION, m_grpConnection);
    DDX_Control(dx, IDC_STATIC_USERID, m_lblUserId);
    DDX_Control(dx, IDC_STATIC_PASSWORD, m_lblPassword);
    DDX_Control(dx, IDC_STATIC_SERVER, m_lblServer);
    DDX_Control(dx, IDC_BUTTON_CONNECT, m_btnConnect);
    DDX_Control(dx, IDC_BUTTON_DISCONNECT, m_btnDisconnect);
    DDX_Control(dx, IDC_EDIT_USERID, m_editUserId);
    DDX_Control(dx, IDC_EDIT_PASSWORD, m_editPassword);
    DDX_Control(dx, IDC_COMBO_SERVER, m_cmbServer);
    DDX_Control(dx, IDC_STATIC_STATUS_CAPTION, m_lblStatusCaption);
    DDX_Control(dx, IDC_STATIC_STATUS, m_lblStatus);
    DDX_Control(dx, IDC_STATIC_ELAPSED_CAPTION, m_lblElapsedCaption);
    DDX_Control(dx, IDC_STATIC_ELAPSED, m_lblElapsed);
}

BOOL CQuorilanVPNDlg::OnInitDialog() {
    CSkinDlg::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    // References to the seven labels with their text colours, so one loop gives them all the same
    // font, size, style and white background.
    const struct {
        CFontStatic& label;
        COLORREF color;
    } labels[] = {{m_lblUserId, kBlack},        {m_lblPassword, kBlack}, {m_lblServer, kBlue},
                  {m_lblStatusCaption, kBlack}, {m_lblStatus, kBlue},    {m_lblElapsedCaption, kBlack},
                  {m_lblElapsed, kBlue}};
    for (const auto& l : labels) {
        l.label.SetFontStyle(KSTR("굴림"), 12, l.color, kLabelStyle);
        l.label.m_crBack = kWhite;
        l.label.m_bUseBack = TRUE;
    }

    // Both boxes sit on one row, from y 210 to 223, with the ID box on the left.
    CreateSaveBox(m_chkSaveId, this, CRect(20, 210, 100, 223), IDC_CHECK_SAVE_ID, KSTR("아이디저장"));
    CreateSaveBox(m_chkSavePassword, this, CRect(235, 210, 325, 223), IDC_CHECK_SAVE_PASSWORD,
                  KSTR("비밀번호저장"));

    m_grpConnection.SetTitleColor(RGB(16, 140, 231));
    m_grpConnection.SetTitleBold(TRUE);
    m_grpConnection.SetFillColor(kWhite);

    LoadButtonImages();
    LoadServerList(this);
    // With no rows the combo has no selection and m_nServerIndex stays -1.
    if (m_serverList.GetCount() > 0) {
        m_nServerIndex = 0;
        m_cmbServer.SetCurSel(0);
    }
    CenterWindow();
    LoadSavedLogin();
    SetStatusText(KSTR("서비스 미접속"));
    // TRUE lets the framework set the initial focus, which is why LoadSavedLogin moves the focus
    // to the password through a timer as well as directly.
    return TRUE;
}

void CQuorilanVPNDlg::SetStatusText(LPCSTR text) {
    m_lblStatus.SetLabelText(text);
}

void CQuorilanVPNDlg::LoadButtonImages() {
    LoadStrip(m_btnConnect, IDB_CONNECT);
    LoadStrip(m_btnDisconnect, IDB_DISCONNECT);
    // Their captions are drawn in the images; the template's text would be read out as "Button1".
    ::SetWindowAccessibleName(m_btnConnect.GetSafeHwnd(), KSTR("연결"));
    ::SetWindowAccessibleName(m_btnDisconnect.GetSafeHwnd(), KSTR("연결 해제"));
}

void CQuorilanVPNDlg::LoadSavedLogin() {
    CRegistryEx registry;
    if (!registry.Open())
        return;
    // A missing value leaves ReadDword's output untouched, so the box starts unchecked.
    DWORD saveId = 0;
    registry.ReadDword("UserIDSave", &saveId);
    // Assigned directly, so no WM_CHECKBOX_TOGGLED is handled for it and the pairing rule between
    // the boxes is not applied to stored values.
    m_chkSaveId.m_bChecked = static_cast<int>(saveId);
    m_chkSaveId.RedrawWindow(nullptr, nullptr, kRedrawNow);
    DWORD savePassword = 0;
    registry.ReadDword("UserPWSave", &savePassword);
    m_chkSavePassword.m_bChecked = static_cast<int>(savePassword);
    m_chkSavePassword.RedrawWindow(nullptr, nullptr, kRedrawNow);

    // Only the value 1 restores the ID; any other non-zero value checks the box but leaves the
    // field empty.
    if (saveId == 1) {
        CString stored;
        registry.ReadString("UserID", stored);
        Base64Coder coder;
        m_editUserId.SetWindowText(DecodeStored(coder, stored));
        m_editPassword.SetFocus();
        SetTimer(TIMER_FOCUS_PASSWORD, 100, nullptr);
    }
    if (savePassword == 1) {
        CString stored;
        registry.ReadString("UserPW", stored);
        Base64Coder coder;
        CString older = DecodeStored(coder, stored);
        // The blob is what the text's whole groups hold, less the pad bytes.
        const char* text = coder.TextData();
        // PlainData may hold NUL bytes inside the protected blob, so its length is worked out from
        // the text. For example, 12 characters ending in "==" give 3 × 3 − 2 = 7 bytes, and the
        // clamp keeps the result between 0 and what was decoded.
        int chars = static_cast<int>(coder.TextLength());
        int pads = 0;
        // Stops at the first character that is not '=', or once every character has been counted.
        while (pads < chars && text[chars - 1 - pads] == '=')
            ++pads;
        int length = std::clamp(3 * (chars / 4) - pads, 0, coder.PlainLength());
        std::string blob(coder.PlainData(), static_cast<size_t>(length));
        std::string password;
        // Success shows the decrypted password. A blob that does not start with "QVDP" is taken as
        // an unprotected value and shown as its decoded text.
        if (qvpn::UnprotectUserData(blob, password))
            m_editPassword.SetWindowText(password.c_str());
        else if (blob.rfind("QVDP", 0) != 0)
            m_editPassword.SetWindowText(older);
        // A protected password whose key is gone is not a password to show.
    }
}

void CQuorilanVPNDlg::SaveLogin() {
    CString userId, password;
    m_editUserId.GetWindowText(userId);
    m_editPassword.GetWindowText(password);
    CRegistryEx registry;
    if (!registry.Open() && !registry.Create())
        return;
    Base64Coder coder;
    // The ID is written whatever the box says; LoadSavedLogin only shows it when UserIDSave reads
    // 1.
    registry.WriteString("UserID", coder.EncodeToText(userId, 0));
    registry.WriteDword("UserIDSave", static_cast<DWORD>(m_chkSaveId.m_bChecked));
    registry.WriteDword("UserPWSave", static_cast<DWORD>(m_chkSavePassword.m_bChecked));
    // Returning here leaves any earlier UserPW in place, and it is not shown again because
    // UserPWSave now reads other than 1.
    if (m_chkSavePassword.m_bChecked != 1)
        return;
    // Never in clear: when it cannot be protected, the password is not remembered this time.
    std::string blob;
    if (!qvpn::ProtectUserData(password.Str(), blob))
        return;
    // The blob is binary, so it is encoded from its byte count rather than as a C string.
    coder.EncodeBytes(reinterpret_cast<const BYTE*>(blob.data()), static_cast<int>(blob.size()));
    registry.WriteString("UserPW", coder.TextData());
}

// wParam carries the toggled box's handle. Checking the ID box or unchecking the password box
// changes nothing else.
LRESULT CQuorilanVPNDlg::OnCheckBoxToggled(WPARAM wParam, LPARAM) {
    HWND box = reinterpret_cast<HWND>(wParam);
    if (!box)
        return 0;
    // The password is never remembered without the ID.
    if (box == m_chkSaveId.GetSafeHwnd()) {
        if (m_chkSaveId.m_bChecked == 0) {
            m_chkSavePassword.m_bChecked = 0;
            m_chkSavePassword.RedrawWindow(nullptr, nullptr, kRedrawNow);
        }
    } else if (box == m_chkSavePassword.GetSafeHwnd() && m_chkSavePassword.m_bChecked) {
        m_chkSaveId.m_bChecked = 1;
        m_chkSaveId.RedrawWindow(nullptr, nullptr, kRedrawNow);
    }
    return 0;
}

void CQuorilanVPNDlg::OnCbnSelchangeServer() {
    // GetCurSel gives -1 with no selection. The index is used for m_serverList directly, so the
    // combo must hold the same rows in the same order.
    m_nServerIndex = m_cmbServer.GetCurSel();
}

void CQuorilanVPNDlg::OnBnClickedServerInfo() {
    CVpnHelpDlg dialog;
    dialog.DoModal();
}

void CQuorilanVPNDlg::OnPaint() {
    if (!IsIconic()) {
        DrawFrame();
        CSkinDlg::OnPaint();
        return;
    }
    // When minimized, the icon is drawn centred in the client area. For example, a 36-pixel width
    // and a 32-pixel icon give x = (36 − 32 + 1) / 2 = 2.
    CPaintDC dc(this);
    // Lets the default handling erase the icon background on this DC first.
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    CRect client;
    GetClientRect(&client);
    int x = (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CQuorilanVPNDlg::OnQueryDragIcon() {
    // The same icon is shown while the minimized window is dragged.
    return m_hIcon;
}
