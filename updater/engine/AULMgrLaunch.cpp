/*
 * Runs steps 6 and 7 after the downloads. RegisterModule loads each downloaded module marked R and
 * calls its registration export. LaunchModule starts each module marked E, or the default exec
 * file when no module is marked. A module must first pass CheckModulePath. It is then opened once
 * and its signature checked through that descriptor, and the same descriptor is used to load or
 * execute it, so the bytes checked are the bytes used.
 */
#include "updater/engine/AULMgr.h"

#include "platform/base/FileSystem.h"
#include "platform/base/LastError.h"
#include "platform/base/Library.h"
#include "platform/base/Shell.h"
#include "updater/engine/ModulePath.h"

#include <unistd.h>

bool CAULMgr::RegisterModule() {
    SetStep(6);
    for (_MODULE_INFO* module : m_Modules) {
        // Needs both the R option and a Download flag set by CompareVersionInfo.
        if (module->Option.Find('R') < 0 || !module->Download)
            continue;
        if (!CheckModulePath("RegisterModule", module->LocalFile))
            continue;
        // The library loaded is the file checked: it is loaded through the descriptor checked.
        int fd = OpenVerifiedModule(module->LocalFile);
        // A failed check skips only this module; the method's result does not change.
        if (fd < 0) {
            WriteLog(1, "RegisterModule : ERROR, the code signature of the file could not be verified : %s",
                     module->LocalFile.GetString());
            continue;
        }
        if (_RegisterControl(module->LocalFile, fd))
            WriteLog(3, "RegisterModule : _RegisterControl(%s) OK", module->LocalFile.GetString());
        else
            WriteLog(1, "RegisterModule : _RegisterControl(%s) ", module->LocalFile.GetString());
        close(fd);
    }
    // Always true, because per-module failures are only logged.
    return true;
}

bool CAULMgr::_RegisterControl(LPCSTR path, int fd) {
    // No COM apartment to enter here: the library's registration export is all there is.
    HMODULE library = fd >= 0 ? qvpn::LoadLibraryFromHandle(fd) : LoadLibraryA(path);
    if (!library) {
        WriteLog(1, "_RegisterControl : ERROR, LoadLibrary(%s), EC=%d", path,
                 static_cast<int>(GetLastError()));
        return false;
    }
    bool ok = false;
    FARPROC registerServer = GetProcAddress(library, "DllRegisterServer");
    if (!registerServer) {
        WriteLog(1, "_RegisterControl : ERROR, GetProcAddress(%s), EC=%d", path,
                 static_cast<int>(GetLastError()));
    } else {
        // Success means the export was found and called; its return value is not read.
        registerServer();
        ok = true;
    }
    // Freed whether or not the export was found.
    FreeLibrary(library);
    return ok;
}

bool CAULMgr::LaunchModule() {
    SetStep(7);
    int attempts = 0;
    for (_MODULE_INFO* module : m_Modules) {
        if (module->Option.Find('E') < 0)
            continue;
        // Counted before the path and signature checks. If two E modules both fail verification,
        // attempts is 2, nothing starts, and there is no fallback.
        ++attempts;
        if (!CheckModulePath("LaunchModule", module->LocalFile))
            continue;
        int fd = OpenVerifiedModule(module->LocalFile);
        if (fd < 0) {
            WriteLog(1, "LaunchModule : ERROR, the code signature of the file could not be verified : %s",
                     module->LocalFile.GetString());
            continue;
        }
        if (_ExecuteApp(module->LocalFile, fd))
            WriteLog(3, "LaunchModule : _ExecuteApp(%s) OK", module->LocalFile.GetString());
        else
            WriteLog(1, "LaunchModule : _ExecuteApp(%s) ", module->LocalFile.GetString());
        close(fd);
    }
    if (attempts > 0)
        return true;
    // Unsigned by design, so it must at least be one of ours.
    if (!m_strDefaultExecFile.IsEmpty() && !CheckModulePath("LaunchModule", m_strDefaultExecFile))
        return false;
    // An empty default name skips the path check above and is stopped only here.
    if (!PathFileExistsA(m_strDefaultExecFile)) {
        WriteLog(1, KSTR("LaunchModule :  ERROR, 실행할 모듈도  기본 실행 파일도 없습니다"));
        return false;
    }
    WriteLog(2, KSTR("LaunchModule :  경고, 실행할 모듈이 없습니다. 기본 실행 파일을 실행합니다"));
    // Started by path with no descriptor, so no signature is checked.
    if (_ExecuteApp(m_strDefaultExecFile))
        WriteLog(3, "LaunchModule : _ExecuteApp(%s) OK", m_strDefaultExecFile.GetString());
    else
        WriteLog(1, "LaunchModule : _ExecuteApp(%s) ", m_strDefaultExecFile.GetString());
    return true;
}

bool CAULMgr::_ExecuteApp(LPCSTR path, int fd) {
    HINSTANCE result = fd >= 0 ? qvpn::ShellExecuteHandle(fd, path)
                               : ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWDEFAULT);
    // ShellExecute returns a value above 32 on success, so a return of 2 counts as a failure.
    if (reinterpret_cast<intptr_t>(result) > 32)
        return true;
    WriteLog(1, "_ExecuteApp : ERROR, ShellExecute(%s), EC=%d", path, static_cast<int>(GetLastError()));
    return false;
}
