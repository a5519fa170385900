#include "updater/engine/AULMgr.h"

#include "platform/base/FileCheck.h"
#include "platform/base/FileFind.h"
#include "platform/base/FileSystem.h"
#include "platform/base/LastError.h"
#include "platform/base/Path.h"
#include "updater/engine/ModulePath.h"
#include "updater/engine/UpdateLock.h"

#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Programs, libraries and scripts by their first bytes: ELF, MZ, or "#!" after an optional UTF-8
// mark and blanks (a shell runs such a file as a script all the same).
bool StartsAsCode(LPCSTR path) {
    int fd = qvpn::OpenRegularFile(path);
    if (fd < 0)
        return false;
    std::vector<unsigned char> head(64 * 1024);
    ssize_t n = pread(fd, head.data(), head.size(), 0);
    close(fd);
    if (n <= 0)
        return false;
    size_t size = static_cast<size_t>(n);
    if (size >= 4 && memcmp(head.data(),
                            "\x7F"
                            "ELF",
                            4) == 0)
        return true;
    if (size >= 2 && head[0] == 'M' && head[1] == 'Z')
        return true;
    size_t at = size >= 3 && memcmp(head.data(), "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (at < size && head[at] != '\0' && strchr(" \t\r\n\v\f", head[at]))
        ++at;
    // Blanks all the way through what was read: too odd to be taken for data.
    if (at == size)
        return size == head.size();
    return at + 1 < size && head[at] == '#' && head[at + 1] == '!';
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

bool CAULMgr::CheckModulePath(LPCSTR step, const CString& path) {
    if (!IsSafeModulePath(path) || !qvpn::ResolvesInside(path, m_strWorkFolder)) {
        bool download = path.GetLength() >= static_cast<int>(strlen(kDownloadSuffix)) &&
                        path.Right(static_cast<int>(strlen(kDownloadSuffix))) == kDownloadSuffix;
        if (download)
            WriteLog(1, "%s : ERROR, refused local path(%s), the name of a download in progress", step,
                     path.GetString());
        else
            WriteLog(1, "%s : ERROR, refused local path(%s) outside the working folder", step,
                     path.GetString());
        return false;
    }
    if (qvpn::KindOf(path) == qvpn::FileKind::Other) {
        WriteLog(1, "%s : ERROR, refused local path(%s), not a regular file", step, path.GetString());
        return false;
    }
    return true;
}

CString CAULMgr::AsidePath() const {
    return m_strProgramPath.Left(m_strProgramPath.ReverseFind('\\')) + "\\Del.TMP";
}

bool CAULMgr::ResolvesToProgram(LPCSTR path) const {
    std::string resolved = qvpn::ResolvedPath(path);
    return !resolved.empty() && resolved == qvpn::ResolvedPath(m_strProgramPath);
}

bool CAULMgr::IsSteeringFile(LPCSTR path) const {
    std::string resolved = qvpn::ResolvedPath(path);
    if (resolved.empty())
        return false;
    CString programFolder = m_strProgramPath.Left(m_strProgramPath.ReverseFind('\\') + 1);
    const CString steering[] = {
        m_strIniPath,          "Dawnrig_Update.ini", "Quorilan VPN.ini",  programFolder + "Quorilan VPN.ini",
        m_strLocalVersionFile, m_strLogName,         "NetDownLoader.log", AsidePath(),
        CUpdateLock::kFileName};
    for (const CString& file : steering) {
        if (!file.IsEmpty() && qvpn::ResolvedPath(file) == resolved)
            return true;
    }
    return false;
}

bool CAULMgr::PutUpdaterAside() {
    CString aside = AsidePath();
    // A leftover from an earlier run that could not be removed then; the name is needed now.
    if (qvpn::KindOf(aside) != qvpn::FileKind::Missing && !DeleteFileA(aside)) {
        WriteLog(1, "DownloadNewFiles : ERROR, DeleteFile(%s), EC=%d", aside.GetString(),
                 static_cast<int>(GetLastError()));
        return false;
    }
    // A second name keeps a program at the updater's path at every moment, whenever the run ends.
    if (!CreateHardLinkA(aside, m_strProgramPath, nullptr) && !MoveFileA(m_strProgramPath, aside)) {
        WriteLog(1, "DownloadNewFiles : ERROR, MoveFile(%s -> %s), EC=%d", m_strProgramPath.GetString(),
                 aside.GetString(), static_cast<int>(GetLastError()));
        return false;
    }
    qvpn::FlushFolderOf(aside);
    m_bAside = true;
    WriteLog(3, "DownloadNewFiles : %s kept as %s", m_strProgramPath.GetString(), aside.GetString());
    return true;
}

void CAULMgr::DeleteLeftoverUpdater() {
    CString leftover = AsidePath();
    // Started as Del.TMP itself: that copy is the only updater there is.
    if (leftover == m_strProgramPath)
        return;
    CFileFind finder;
    if (finder.FindFile(leftover) && DeleteFileA(leftover)) {
        qvpn::FlushFolderOf(leftover);
        WriteLog(3, "DeleteLeftoverUpdater : %s deleted", leftover.GetString());
    }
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
        if (!CheckModulePath("DownloadNewFiles", module->LocalFile))
            continue;
        // "S" moves the program aside only when the module is the program; else it is any module.
        m_bSelfInstall = module->Option.Find('S') >= 0 && ResolvesToProgram(module->LocalFile);
        m_pInstalling = module;
        DWORD size = 0;
        if (!m_DownLoader.GetRemoteFileSize(module->RemoteFile, size)) {
            WriteLog(1, "DownloadNewFiles : GetRemoteFileSize(%s) ERROR", module->RemoteFile.GetString());
        } else if (m_DownLoader.DownloadFile(module->RemoteFile, module->LocalFile, static_cast<int>(size))) {
            WriteLog(3, "DownloadNewFiles : DownloadFile(%s->%s) OK . %d Bytes",
                     module->RemoteFile.GetString(), module->LocalFile.GetString(), static_cast<int>(size));
        } else {
            WriteLog(1, "DownloadNewFiles : DownloadFile(%s->%s) ERROR", module->RemoteFile.GetString(),
                     module->LocalFile.GetString());
        }
        m_pInstalling = nullptr;
        m_bSelfInstall = false;
        // Whatever went wrong, an updater stands at the updater's path afterwards.
        if (m_bAside && !PathFileExistsA(m_strProgramPath)) {
            CString aside = AsidePath();
            if (MoveFileA(aside, m_strProgramPath))
                WriteLog(2, "DownloadNewFiles : %s restored from %s", m_strProgramPath.GetString(),
                         aside.GetString());
            else
                WriteLog(1, "DownloadNewFiles : ERROR, could not restore %s from %s, EC=%d",
                         m_strProgramPath.GetString(), aside.GetString(), static_cast<int>(GetLastError()));
        }
    }
    return true;
}

bool CAULMgr::AcceptDownload(LPCSTR tempPath, LPCSTR localPath) {
    // A program is replaced only by a signed program, and a signed program only by one: an error
    // page or a truncated file never takes the place of working code.
    bool old = qvpn::KindOf(localPath) == qvpn::FileKind::Regular;
    int oldMode = old ? qvpn::FileMode(localPath) : -1;
    bool code = StartsAsCode(tempPath) || (old && ((oldMode & 0111) != 0 || StartsAsCode(localPath)));
    bool steering = m_pInstalling && IsSteeringFile(localPath);
    if ((m_bSelfInstall || code || steering) && !VerifyModuleSignature(tempPath)) {
        if (steering)
            WriteLog(
                1,
                "DownloadNewFiles : ERROR, %s steers the updater or the client and the code signature of "
                "the downloaded file could not be verified, the old file is kept",
                localPath);
        else
            WriteLog(1,
                     "DownloadNewFiles : ERROR, the code signature of the downloaded file could not be "
                     "verified, the old file is kept : %s",
                     localPath);
        return false;
    }
    // The file keeps what the old one could do (a script stays startable); new code is a program.
    int mode = old && oldMode >= 0 ? (oldMode & 0777) : code ? 0755 : -1;
    if (mode >= 0)
        qvpn::SetFileMode(tempPath, mode);
    return !m_bSelfInstall || PutUpdaterAside();
}

bool CAULMgr::VerifyModuleSignature(LPCSTR path) {
    return m_Signature.Verify(path) == 0;
}

int CAULMgr::OpenVerifiedModule(LPCSTR path) {
    int fd = qvpn::OpenRegularFile(path);
    if (fd >= 0 && m_Signature.VerifyHandle(fd) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}
