#include "client/shell/QuorilanVPNApp.h"

#include "client/shell/QuorilanVPNDlg.h"

BEGIN_MESSAGE_MAP(CQuorilanVPNApp, CWinApp)
END_MESSAGE_MAP()

// --- Placeholder: the start-up steps are written next. ---
BOOL CQuorilanVPNApp::InitInstance() {
    CWinApp::InitInstance();
    CQuorilanVPNDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;
}
