#include "updater/engine/AULMgr.h"

#include "platform/base/FileSystem.h"
#include "platform/base/LastError.h"
#include "platform/base/Library.h"
#include "platform/base/Path.h"
#include "platform/base/Shell.h"
#include "platform/base/TextFile.h"

#include <cstring>
#include <sys/stat.h>

namespace {

// Programs, libraries and scripts: what may end up being run from the working folder.
bool IsExecutableCode(LPCSTR path) {
    FILE* f = qvpn::OpenStdFile(path, "rb");
    if (!f)
        return false;
    unsigned char head[4] = {};
    size_t n = fread(head, 1, sizeof head, f);
    fclose(f);
    if (n >= 4 && memcmp(head,
                         "\x7F"
                         "ELF",
                         4) == 0)
        return true;
    return n >= 2 && ((head[0] == '#' && head[1] == '!') || (head[0] == 'M' && head[1] == 'Z'));
}

} // namespace

int CAULMgr::CountMarkedModules() const {
    int count = 0;
    for (const _MODULE_INFO* module : m_Modules) {
        if (module->Download)
            ++count;
    }
    return count;
}

bool CAULMgr::IsSafeLocalPath(const CString& path) const {
    if (path.IsEmpty() || path[0] == '\\' || path[0] == '/' || (path.GetLength() >= 2 && path[1] == ':'))
        return false;
    // Any ".." part climbs out; both separators count, as the file API maps '\' to '/'.
    CString parts(path);
    parts.Replace('/', '\\');
    int start = 0;
    for (;;) {
        int end = parts.Find('\\', start);
        CString part = end < 0 ? parts.Mid(start) : parts.Mid(start, end - start);
        if (part == "..")
            return false;
        if (end < 0)
            return true;
        start = end + 1;
    }
}

bool CAULMgr::ReplaceSelf() {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    CString path(self);
    CString aside = path.Left(path.ReverseFind('\\')) + "\\Del.TMP";
    // A leftover from an earlier run that could not be removed then; the move below needs the name.
    if (PathFileExistsA(aside))
        DeleteFileA(aside);
    if (!MoveFileA(path, aside)) {
        WriteLog(1, "DownloadNewFiles : ERROR, MoveFile(%s -> %s), EC=%d", path.GetString(),
                 aside.GetString(), static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

bool CAULMgr::DownloadNewFiles() {
    SetStep(5);
    if (m_Modules.empty()) {
        WriteLog(1, KSTR("DownloadNewFiles :  ERROR, 버전 정보가 없습니다."));
        return false;
    }
    for (_MODULE_INFO* module : m_Modules) {
        if (!module->Download)
            continue;
        if (CancelRequested()) {
            WriteLog(1, "DownloadNewFiles : ERROR, cancelled before %s", module->LocalFile.GetString());
            break;
        }
        if (!IsSafeLocalPath(module->LocalFile)) {
            WriteLog(1, "DownloadNewFiles : ERROR, refused local path(%s) outside the working folder",
                     module->LocalFile.GetString());
            continue;
        }
        bool self = module->Option.Find('S') >= 0;
        char selfPath[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, selfPath, sizeof selfPath);
        CString selfFile(selfPath);
        CString aside = selfFile.Left(selfFile.ReverseFind('\\')) + "\\Del.TMP";
        bool moved = self && ReplaceSelf();
        m_pInstalling = module;
        DWORD size = 0;
        bool ok = false;
        if (!m_DownLoader.GetRemoteFileSize(module->RemoteFile, size)) {
            WriteLog(1, "DownloadNewFiles : GetRemoteFileSize(%s) ERROR", module->RemoteFile.GetString());
        } else if (m_DownLoader.DownloadFile(module->RemoteFile, module->LocalFile, static_cast<int>(size))) {
            ok = true;
            WriteLog(3, "DownloadNewFiles : DownloadFile(%s->%s) OK . %d Bytes",
                     module->RemoteFile.GetString(), module->LocalFile.GetString(), static_cast<int>(size));
        } else {
            WriteLog(1, "DownloadNewFiles : DownloadFile(%s->%s) ERROR", module->RemoteFile.GetString(),
                     module->LocalFile.GetString());
        }
        m_pInstalling = nullptr;
        // Without a verified new copy the updater goes back where it was.
        if (moved && !ok && !PathFileExistsA(selfFile)) {
            if (MoveFileA(aside, selfFile))
                WriteLog(2, "DownloadNewFiles : %s restored from %s", selfFile.GetString(),
                         aside.GetString());
            else
                WriteLog(1, "DownloadNewFiles : ERROR, could not restore %s from %s, EC=%d",
                         selfFile.GetString(), aside.GetString(), static_cast<int>(GetLastError()));
        }
    }
    return true;
}

bool CAULMgr::AcceptDownload(LPCSTR tempPath, LPCSTR localPath) {
    bool self = m_pInstalling && m_pInstalling->Option.Find('S') >= 0;
    // A program is replaced only by a signed program, and a signed program only by one: an error
    // page or a truncated file never takes the place of working code.
    bool code = IsExecutableCode(tempPath);
    if (!self && !code && !IsExecutableCode(localPath))
        return true;
    if (VerifyModuleSignature(tempPath)) {
        // A verified program must stay startable once it replaces the old one.
        if (code)
            chmod(qvpn::NativePath(tempPath).c_str(), 0755);
        return true;
    }
    WriteLog(1,
             "DownloadNewFiles : ERROR, the code signature of the downloaded file could not be verified, "
             "the old file is kept : %s",
             localPath);
    return false;
}

bool CAULMgr::VerifyModuleSignature(LPCSTR path) {
    return m_Signature.Verify(path) == 0;
}

bool CAULMgr::RegisterModule() {
    SetStep(6);
    for (_MODULE_INFO* module : m_Modules) {
        if (module->Option.Find('R') < 0 || !module->Download)
            continue;
        if (!VerifyModuleSignature(module->LocalFile)) {
            WriteLog(1, "RegisterModule : ERROR, the code signature of the file could not be verified : %s",
                     module->LocalFile.GetString());
            continue;
        }
        if (_RegisterControl(module->LocalFile))
            WriteLog(3, "RegisterModule : _RegisterControl(%s) OK", module->LocalFile.GetString());
        else
            WriteLog(1, "RegisterModule : _RegisterControl(%s) ", module->LocalFile.GetString());
    }
    return true;
}

bool CAULMgr::_RegisterControl(LPCSTR path) {
    // No COM apartment to enter here: the library's registration export is all there is.
    HMODULE library = LoadLibraryA(path);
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
        registerServer();
        ok = true;
    }
    FreeLibrary(library);
    return ok;
}

bool CAULMgr::LaunchModule() {
    SetStep(7);
    int attempts = 0;
    for (_MODULE_INFO* module : m_Modules) {
        if (module->Option.Find('E') < 0)
            continue;
        ++attempts;
        if (!VerifyModuleSignature(module->LocalFile)) {
            WriteLog(1, "LaunchModule : ERROR, the code signature of the file could not be verified : %s",
                     module->LocalFile.GetString());
            continue;
        }
        if (_ExecuteApp(module->LocalFile))
            WriteLog(3, "LaunchModule : _ExecuteApp(%s) OK", module->LocalFile.GetString());
        else
            WriteLog(1, "LaunchModule : _ExecuteApp(%s) ", module->LocalFile.GetString());
    }
    if (attempts > 0)
        return true;
    if (!PathFileExistsA(m_strDefaultExecFile)) {
        WriteLog(1, KSTR("LaunchModule :  ERROR, 실행할 모듈도  기본 실행 파일도 없습니다"));
        return false;
    }
    WriteLog(2, KSTR("LaunchModule :  경고, 실행할 모듈이 없습니다. 기본 실행 파일을 실행합니다"));
    if (_ExecuteApp(m_strDefaultExecFile))
        WriteLog(3, "LaunchModule : _ExecuteApp(%s) OK", m_strDefaultExecFile.GetString());
    else
        WriteLog(1, "LaunchModule : _ExecuteApp(%s) ", m_strDefaultExecFile.GetString());
    return true;
}

bool CAULMgr::_ExecuteApp(LPCSTR path) {
    HINSTANCE result = ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWDEFAULT);
    if (reinterpret_cast<intptr_t>(result) > 32)
        return true;
    WriteLog(1, "_ExecuteApp : ERROR, ShellExecute(%s), EC=%d", path, static_cast<int>(GetLastError()));
    return false;
}
