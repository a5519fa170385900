#include "client/shell/QuorilanVPNDlg.h"

#include "platform/framework/classes/App.h"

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

} // namespace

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

CQuorilanVPNDlg::~CQuorilanVPNDlg() = default;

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

// --- Placeholders: the window's own handlers are written next. ---

BOOL CQuorilanVPNDlg::OnInitDialog() {
    CSkinDlg::OnInitDialog();
    SetStatusText(KSTR("서비스 미접속"));
    return TRUE;
}

void CQuorilanVPNDlg::SetStatusText(LPCSTR text) {
    m_lblStatus.SetLabelText(text);
}

void CQuorilanVPNDlg::LoadButtonImages() {}

void CQuorilanVPNDlg::LoadSavedLogin() {}

void CQuorilanVPNDlg::SaveLogin() {}

LRESULT CQuorilanVPNDlg::OnCheckBoxToggled(WPARAM, LPARAM) {
    return 0;
}

void CQuorilanVPNDlg::OnCbnSelchangeServer() {
    m_nServerIndex = m_cmbServer.GetCurSel();
}

void CQuorilanVPNDlg::OnBnClickedServerInfo() {}

void CQuorilanVPNDlg::OnPaint() {
    DrawFrame();
    CSkinDlg::OnPaint();
}

HCURSOR CQuorilanVPNDlg::OnQueryDragIcon() {
    return m_hIcon;
}
