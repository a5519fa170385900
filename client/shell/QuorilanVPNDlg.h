#pragma once
// CQuorilanVPNDlg: the client's one window. The login, the server choice, the two remember-me
// boxes, connect and disconnect, and the status area. It owns the server list and the dial-up
// connection for as long as the program runs.

#include "client/controls/FocusEditCtrl.h"
#include "client/controls/FontStatic.h"
#include "client/controls/SkinDlg.h"
#include "client/controls/VOK_ButtonEx.h"
#include "client/controls/VOK_CheckBoxEx.h"
#include "client/controls/XPGroupBox.h"
#include "client/dialer/VpnDialer.h"
#include "client/directory/ServerList.h"
#include "client/directory/VOK_SyncArray.h"
#include "platform/framework/classes/ComboBox.h"

// Posted to the window for every dial-up notification: wParam the state, lParam the error code.
#define WM_RASDIAL_EVENT 0x04CA

// The elapsed-time display and link watch while connected, every second.
constexpr UINT_PTR TIMER_ELAPSED = 1000;
// Moves the focus to the password once the dialog has set its own initial focus.
constexpr UINT_PTR TIMER_FOCUS_PASSWORD = 2000;

class CQuorilanVPNDlg : public CSkinDlg {
public:
    CQuorilanVPNDlg();
    ~CQuorilanVPNDlg() override;

    // The status line, redrawn at once.
    void SetStatusText(LPCSTR text);
    void LoadButtonImages();
    void LoadSavedLogin();
    // Remembers the login after a connection has come up.
    void SaveLogin();
    // Creates the entry and dials it; 0 when a connection was up already and nothing was dialled.
    int ConnectVpn(CString addr, CString userId, CString password);
    // The dial-up notifier; it may run on a thread of the dial-up service and only posts.
    static void RasDialCallback(HRASCONN conn, UINT msg, RASCONNSTATE state, DWORD error, DWORD extError);

    BOOL PreTranslateMessage(MSG* msg) override;

    HICON m_hIcon;
    CXPGroupBox m_grpConnection;
    CFontStatic m_lblUserId;
    CFontStatic m_lblPassword;
    CFontStatic m_lblServer;
    CFocusEditCtrl m_editUserId;
    CFocusEditCtrl m_editPassword;
    CFontStatic m_lblStatusCaption;
    CFontStatic m_lblStatus;
    CFontStatic m_lblElapsedCaption;
    CFontStatic m_lblElapsed;
    VOK::VOK_Control::VOK_CheckBoxEx m_chkSaveId;
    VOK::VOK_Control::VOK_CheckBoxEx m_chkSavePassword;
    VOK::VOK_Control::VOK_ButtonEx m_btnConnect;
    VOK::VOK_Control::VOK_ButtonEx m_btnDisconnect;
    VOK::VOK_Util::VOK_SyncArray<_SERVER_LIST> m_serverList;
    CComboBox m_cmbServer;
    int m_nServerIndex;
    CVpnDialer m_dialer;
    // A dial has been started and has not ended: its notifications speak for the window.
    BOOL m_bDialing = FALSE;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg LRESULT OnCheckBoxToggled(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRasDialEvent(WPARAM wParam, LPARAM lParam);
    afx_msg void OnBnClickedConnect();
    afx_msg void OnBnClickedDisconnect();
    afx_msg void OnBnClickedServerInfo();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnCbnSelchangeServer();

    DECLARE_MESSAGE_MAP()

private:
    void HangUpIfActive();
};

// The one main window of the process, for the dial-up notifier; set when it is constructed.
extern CQuorilanVPNDlg* g_pMainDlg;
