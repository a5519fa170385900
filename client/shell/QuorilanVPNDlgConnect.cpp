// The connection side of the main window: connect and disconnect, the dial-up notifications, the
// time connected and the watch on the link.
#include "client/shell/QuorilanVPNDlg.h"

namespace {

const char kEntryName[] = "Quorilan VPN Service";

// The service's text for `code`, or a fixed text when it has none to give.
CString ErrorText(DWORD code, DWORD extendedCode) {
    CString text("Fail to get error string");
    char buffer[256] = {};
    if (code != 0 && RasGetErrorStringA(code, buffer, sizeof buffer) == ERROR_SUCCESS) {
        text = buffer;
        if (extendedCode != 0)
            text.AppendFormat(" Extended Error Code: %d", static_cast<int>(extendedCode));
    }
    return text;
}

} // namespace

void CQuorilanVPNDlg::OnBnClickedConnect() {
    CString userId, password;
    m_editUserId.GetWindowText(userId);
    m_editPassword.GetWindowText(password);
    _SERVER_LIST* server = m_serverList.GetAt(static_cast<unsigned int>(m_nServerIndex));
    if (!server) {
        // No list came from the service, so there is no address to dial.
        MessageBox(KSTR("접속할 서버가 없습니다. 서버 목록을 받지 못했습니다."),
                   KSTR("Quorilan VPN 클라이언트"), MB_OK | MB_ICONEXCLAMATION);
        m_btnConnect.EnableWindow(TRUE);
        return;
    }
    CString addr = server->strAddr;
    SetStatusText(KSTR("서비스 접속중..."));
    m_btnConnect.EnableWindow(FALSE);
    ConnectVpn(addr, userId, password);
}

BOOL CQuorilanVPNDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        OnBnClickedConnect();
        return FALSE;
    }
    return CSkinDlg::PreTranslateMessage(msg);
}

int CQuorilanVPNDlg::ConnectVpn(CString addr, CString userId, CString password) {
    CVpnDialer::CreateEntry(kEntryName, RASDT_Vpn, "", RASNP_Ip, RASFP_Ppp, "", "");
    if (m_dialer.IsConnected())
        return 0;
    // A second dial would leave the running one without an owner; the running one reports here.
    if (m_bDialing)
        return 0;
    DWORD rc = m_dialer.Dial(kEntryName, &CQuorilanVPNDlg::RasDialCallback, addr, userId, password, "", "");
    if (rc == 0) {
        m_bDialing = TRUE;
        return 1;
    }
    // Refused at once: no notification will come, so the window says it here.
    MessageBox(ErrorText(rc, 0), KSTR("접속오류"), MB_ICONHAND);
    SetStatusText(KSTR("서비스 접속 오류"));
    m_dialer.HangUp(kEntryName);
    m_btnConnect.EnableWindow(TRUE);
    return 1;
}

void CQuorilanVPNDlg::RasDialCallback(HRASCONN, UINT, RASCONNSTATE state, DWORD error, DWORD) {
    if (g_pMainDlg)
        ::PostMessageA(g_pMainDlg->GetSafeHwnd(), WM_RASDIAL_EVENT, static_cast<WPARAM>(state),
                       static_cast<LPARAM>(error));
}

LRESULT CQuorilanVPNDlg::OnRasDialEvent(WPARAM wParam, LPARAM lParam) {
    // Posted before the dial was cancelled or had ended: it no longer speaks for the window.
    if (!m_bDialing)
        return 0;
    UINT state = static_cast<UINT>(wParam);
    DWORD error = static_cast<DWORD>(lParam);
    CString progress = CVpnDialer::StateText(state);
    if (error != 0) {
        m_bDialing = FALSE;
        MessageBox(ErrorText(error, 0), KSTR("접속오류"), MB_ICONHAND);
        SetStatusText(KSTR("서비스 접속 오류"));
        m_dialer.HangUp(kEntryName);
        m_btnConnect.EnableWindow(TRUE);
    } else if (state & RASCS_DONE) {
        m_bDialing = FALSE;
        SetStatusText(KSTR("서비스 접속 완료"));
        m_btnDisconnect.EnableWindow(TRUE);
        SaveLogin();
        SetTimer(TIMER_ELAPSED, 1000, nullptr);
    } else {
        SetStatusText(progress);
    }
    return 0;
}

void CQuorilanVPNDlg::OnTimer(UINT_PTR id) {
    if (id == TIMER_FOCUS_PASSWORD) {
        KillTimer(TIMER_FOCUS_PASSWORD);
        m_editPassword.SetFocus();
        CSkinDlg::OnTimer(id);
        return;
    }
    int seconds = 0;
    if (m_dialer.GetConnectSeconds(seconds) == -1) {
        KillTimer(TIMER_ELAPSED);
        m_dialer.HangUp(kEntryName);
        m_btnConnect.EnableWindow(TRUE);
        return;
    }
    CString text;
    text.Format(KSTR("%2d 시간 : %2d 분 : %2d 초"), seconds / 3600, seconds % 3600 / 60, seconds % 60);
    m_lblElapsed.SetLabelText(text);
    CSkinDlg::OnTimer(id);
}

// Hangs up the link, or a dial still on its way: left running, it would connect after the user
// said no, or notify a window that is gone.
void CQuorilanVPNDlg::HangUpIfActive() {
    if (m_dialer.IsConnected()) {
        KillTimer(TIMER_ELAPSED);
        m_dialer.HangUp(kEntryName);
    } else if (m_bDialing) {
        m_dialer.HangUp(kEntryName);
    }
    m_bDialing = FALSE;
    m_btnConnect.EnableWindow(TRUE);
}

void CQuorilanVPNDlg::OnBnClickedDisconnect() {
    HangUpIfActive();
    SetStatusText(KSTR("서비스 접속 종료"));
}

void CQuorilanVPNDlg::OnDestroy() {
    CSkinDlg::OnDestroy();
    KillTimer(TIMER_ELAPSED);
    HangUpIfActive();
}
