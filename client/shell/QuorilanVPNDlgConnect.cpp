// The connection side of the main window: connect and disconnect, the dial-up notifications, the
// time connected and the watch on the link.
#include "client/shell/QuorilanVPNDlg.h"

// --- Placeholders: the connection handlers are written next. ---

void CQuorilanVPNDlg::OnBnClickedConnect() {}

BOOL CQuorilanVPNDlg::PreTranslateMessage(MSG* msg) {
    return CSkinDlg::PreTranslateMessage(msg);
}

int CQuorilanVPNDlg::ConnectVpn(CString, CString, CString) {
    return 1;
}

void CQuorilanVPNDlg::RasDialCallback(HRASCONN, UINT, RASCONNSTATE, DWORD, DWORD) {}

LRESULT CQuorilanVPNDlg::OnRasDialEvent(WPARAM, LPARAM) {
    return 0;
}

void CQuorilanVPNDlg::OnTimer(UINT_PTR id) {
    CSkinDlg::OnTimer(id);
}

void CQuorilanVPNDlg::OnBnClickedDisconnect() {}

void CQuorilanVPNDlg::OnDestroy() {
    CSkinDlg::OnDestroy();
}
