#include "updater/window/Dawnrig_UpdateApp.h"

#include "platform/base/LastError.h"
#include "platform/framework/winapi/User.h"
#include "updater/engine/PublisherKeys.h"
#include "updater/engine/UpdateLock.h"
#include "updater/window/Dawnrig_UpdateDlg.h"

#include <cstdio>

CString CommandLineIniPath() {
    return __argc > 1 && __argv[1] ? CString(__argv[1]) : CString();
}

BOOL CDawnrig_UpdateApp::InitInstance() {
    INITCOMMONCONTROLSEX init = {8, 0xFF};
    InitCommonControlsEx(&init);
    CWinApp::InitInstance();
    AfxEnableControlContainer();
    SetRegistryKey(KSTR("로컬 응용 프로그램 마법사에서 생성된 응용 프로그램"));

    // One run per working folder, taken before the window's manager empties the logs; a second
    // copy ends here and touches nothing.
    CUpdateLock lock;
    if (!lock.Acquire()) {
        fprintf(stderr, "Quorilan_Update: another update run holds %s in this folder (EC=%d)\n",
                CUpdateLock::kFileName, static_cast<int>(GetLastError()));
        return FALSE;
    }
    CDawnrig_UpdateDlg dlg(BuiltInCodeSignature(), CommandLineIniPath());
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;
}
