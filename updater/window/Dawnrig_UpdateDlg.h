#pragma once
// CDawnrig_UpdateDlg: the updater's one window (template 145). It owns the update manager, shows
// the run on two text lines and two text progress bars, runs it on a worker thread and closes
// itself when the run is over.

#include "platform/framework/classes/Dialog.h"
#include "platform/framework/classes/Static.h"
#include "updater/engine/AULMgr.h"
#include "updater/window/ProgressBarLink.h"
#include "updater/window/TextLineLink.h"
#include "updater/window/VOK_TextProgressCtrl.h"

#include <atomic>

class CDawnrig_UpdateDlg : public CDialog {
public:
    // `signature` holds the publisher keys the run trusts; `iniPath` is the INI file (empty: the
    // default one).
    CDawnrig_UpdateDlg(const CCodeSignature& signature, const CString& iniPath, CWnd* parent = nullptr);
    ~CDawnrig_UpdateDlg() override;

    CAULMgr m_AULMgr;
    VOK::VOK_Control::VOK_TextProgressCtrl m_ctrlTotalProgress;
    VOK::VOK_Control::VOK_TextProgressCtrl m_ctrlFileProgress;
    CStatic m_ctrlStepText;
    CStatic m_ctrlFileText;
    HICON m_hIcon;

    // The worker thread: links the controls, performs the run, closes the window.
    static DWORD UpdateThreadProc(LPVOID window);
    bool IsRunning() const { return m_bRunning.load(); }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // Closing (close box, Esc, Enter) during the run stops it after the file in hand; the window
    // closes when the worker is done with the manager.
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();

private:
    CString m_strIniPath;
    CProgressBarLink m_totalLink{m_ctrlTotalProgress};
    CProgressBarLink m_fileLink{m_ctrlFileProgress};
    CTextLineLink m_stepLink{m_ctrlStepText};
    CTextLineLink m_fileTextLink{m_ctrlFileText};
    std::atomic<bool> m_bRunning{false};
    CString m_strSummary;

    DECLARE_MESSAGE_MAP()
};
