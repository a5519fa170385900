/*
 * OnInitDialog starts a worker thread that is not kept. The worker gives the four control links to
 * the manager, runs the whole update, clears m_bRunning and posts WM_CLOSE. While m_bRunning is
 * true, Enter, Esc and the close box only ask the manager to cancel, so the worker's posted close
 * ends the window.
 */
#include "updater/window/Dawnrig_UpdateDlg.h"

#include "platform/framework/classes/App.h"
#include "platform/framework/winapi/Gdi.h"
#include "updater/engine/UpdateRun.h"
#include "updater/res/Resource.h"

BEGIN_MESSAGE_MAP(CDawnrig_UpdateDlg, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

CDawnrig_UpdateDlg::CDawnrig_UpdateDlg(const CCodeSignature& signature, const CString& iniPath, CWnd* parent)
    : CDialog(IDD_DAWNRIG_UPDATE_DIALOG, parent),
      m_AULMgr(signature, *AfxGetAppName() ? AfxGetAppName() : nullptr), m_strIniPath(iniPath) {
    // The same icon serves the title bar, the minimized drawing in OnPaint and the drag cursor.
    m_hIcon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME));
}

CDawnrig_UpdateDlg::~CDawnrig_UpdateDlg() {
    // The links go before the manager, which still enters its last step when it is destroyed.
    m_AULMgr.SetControls(nullptr, nullptr, nullptr, nullptr);
}

void CDawnrig_UpdateDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PROGRESS_TOTAL, m_ctrlTotalProgress);
    DDX_Control(dx, IDC_PROGRESS_FILE, m_ctrlFileProgress);
    DDX_Control(dx, IDC_STATIC_FILE, m_ctrlFileText);
    DDX_Control(dx, IDC_STATIC_STEP, m_ctrlStepText);
}

BOOL CDawnrig_UpdateDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    // This runs on the window thread, before the worker exists.
    m_AULMgr.DeleteLeftoverUpdater();
    m_ctrlTotalProgress.m_crTextOnBack = RGB(0, 0, 0);
    m_ctrlFileProgress.m_crTextOnBack = RGB(0, 0, 0);
    // Set before the thread starts, so a close right after the window appears already becomes a
    // cancel request.
    m_bRunning = true;
    // The worker is neither kept nor waited for; closing its handle does not stop it.
    if (HANDLE worker = CreateThread(nullptr, 0, &CDawnrig_UpdateDlg::UpdateThreadProc, this, 0, nullptr))
        CloseHandle(worker);
    return TRUE;
}

DWORD CDawnrig_UpdateDlg::UpdateThreadProc(LPVOID window) {
    auto* dlg = static_cast<CDawnrig_UpdateDlg*>(window);
    // The handle is copied before the run.
    HWND hwnd = dlg->m_hWnd;
    // The links are handed over on the worker, before the first step of the run.
    dlg->m_AULMgr.SetControls(&dlg->m_totalLink, &dlg->m_stepLink, &dlg->m_fileLink, &dlg->m_fileTextLink);
    dlg->m_strSummary = PerformUpdateRun(dlg->m_AULMgr, dlg->m_strIniPath);
    // From here on the window may end and go at any time: only its handle is used.
    dlg->m_bRunning = false;
    ::PostMessage(hwnd, WM_CLOSE, 0, 0);
    return 0;
}

void CDawnrig_UpdateDlg::OnOK() {
    // Enter behaves exactly like Esc and the close box.
    OnCancel();
}

void CDawnrig_UpdateDlg::OnCancel() {
    // Once the worker has cleared the flag, the same close really ends the dialog.
    if (m_bRunning.load()) {
        m_AULMgr.RequestCancel();
        return;
    }
    CDialog::OnCancel();
}

void CDawnrig_UpdateDlg::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    // The background is erased for the icon area before drawing.
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    // Centres the icon. A 32-pixel icon in a 100 by 60 client area is drawn at (34, 14).
    int x = (rect.Width() - cxIcon + 1) / 2;
    int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CDawnrig_UpdateDlg::OnQueryDragIcon() {
    // The window icon also serves as the cursor while a minimized window is dragged.
    return static_cast<HCURSOR>(m_hIcon);
}
