/*
 * Sets up the server-information dialog. DDX ties the static control to a CFontStatic, and
 * OnInitDialog styles it and fills it with the six help lines from InfoText.
 */
#include "client/controls/VpnHelpDlg.h"

namespace {

constexpr int IDD_VPN_HELP = 164;
constexpr int IDC_STATIC_INFO = 1020;
// Bold, left-aligned.
constexpr BYTE kInfoStyle = 0x41;

} // namespace

BEGIN_MESSAGE_MAP(CVpnHelpDlg, CDialog)
END_MESSAGE_MAP()

CVpnHelpDlg::CVpnHelpDlg() : CDialog(IDD_VPN_HELP, nullptr) {}

void CVpnHelpDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    // Subclasses the static control into m_stcInfo. OnInitDialog depends on this, because the base
    // OnInitDialog runs the data exchange first.
    DDX_Control(dx, IDC_STATIC_INFO, m_stcInfo);
}

CString CVpnHelpDlg::InfoText() {
    CString text;
    // Five lines go through KSTR. The separator line is used as written.
    text.Format("%s\n%s\n%s\n%s\n%s\n%s", KSTR("K                           한국서버").GetString(),
                KSTR("C                           중국서버").GetString(),
                "---------------------------------------",
                KSTR("[K/C] 1-?                유동/고정IP 모두").GetString(),
                KSTR("[K/C] 2-?                유동IP 전용").GetString(),
                KSTR("[K/C] 3-?                고정IP 전용").GetString());
    return text;
}

BOOL CVpnHelpDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The face name goes through KSTR. The text is size 12, black, on a yellow background that
    // m_bUseBack turns on.
    m_stcInfo.SetFontStyle(KSTR("굴림"), 12, RGB(0, 0, 0), kInfoStyle);
    m_stcInfo.m_crBack = RGB(255, 255, 0);
    m_stcInfo.m_bUseBack = 1;
    m_stcInfo.SetLabelText(InfoText());
    return TRUE;
}
