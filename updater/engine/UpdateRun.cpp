#include "updater/engine/UpdateRun.h"

// Each step runs only when every earlier step succeeded. The pauses and LaunchModule run whatever
// happened, so a failed or cancelled run returns an empty summary and still launches.
CString PerformUpdateRun(CAULMgr& manager, LPCSTR iniPath) {
    CString summary;
    bool ok = manager.LoadConfig(iniPath);
    if (ok)
        ok = manager.ConnectServer();
    Sleep(100);
    if (ok)
        ok = manager.GetVersionInfo();
    Sleep(100);
    if (ok)
        ok = manager.ParseVersionInfo();
    Sleep(100);
    if (ok)
        ok = manager.CompareVersionInfo();
    Sleep(100);
    // The count and the failure text depend only on RegisterModule. The count is taken again after
    // the download.
    if (ok && manager.CountMarkedModules() >= 1 && !manager.CancelRequested()) {
        manager.DownloadNewFiles();
        if (manager.RegisterModule())
            summary.Format(KSTR("%d 개의 파일을 업데이트 했습니다."), manager.CountMarkedModules());
        else
            summary = KSTR("업데이트에 실패했습니다.");
    }
    Sleep(100);
    manager.LaunchModule();
    Sleep(100);
    return summary;
}
