/*
 * Turns the downloaded version file into the module list and decides what to fetch.
 * ParseVersionInfo reads the file line by line through ParseVersionLine into heap-allocated
 * entries. CompareVersionInfo, step 4, then sets each entry's Download flag, which
 * DownloadNewFiles and RegisterModule read later. The order is GetVersionInfo, ParseVersionInfo,
 * CompareVersionInfo.
 */
#include "updater/engine/AULMgr.h"

#include "platform/base/FileCheck.h"
#include "platform/base/FileFind.h"
#include "platform/base/FileSystem.h"
#include "platform/base/LastError.h"
#include "platform/base/TextFile.h"
#include "updater/engine/VersionLine.h"

#include <cstring>

// Sets no step of its own, so the display stays at step 3.
bool CAULMgr::ParseVersionInfo() {
    if (!PathFileExistsA(m_strLocalVersionFile)) {
        WriteLog(1, "ParseVersionInfo : ERROR, version file(%s) does not exist",
                 m_strLocalVersionFile.GetString());
        return false;
    }
    // A pipe or a device there would hold the run up for ever.
    FILE* file = qvpn::KindOf(m_strLocalVersionFile) == qvpn::FileKind::Regular
                     ? qvpn::OpenStdFile(m_strLocalVersionFile, "rt")
                     : (SetLastError(ERROR_ACCESS_DENIED), nullptr);
    if (!file) {
        WriteLog(1, "ParseVersionInfo : ERROR, open version file(%s), EC =%d",
                 m_strLocalVersionFile.GetString(), static_cast<int>(GetLastError()));
        return false;
    }
    // The old list is freed only after the open succeeds, so a failed open keeps the previous
    // list.
    DeleteModules();
    char line[1024];
    // Logs at level 4, which the threshold of 3 set in the constructor leaves out.
    auto detail = [this](const CString& text, const CString& token, bool added) {
        WriteLog(4, added ? "SplitList(%s) :  %s --> ADD" : "SplitList(%s) :  %s --> Invalid Length",
                 text.GetString(), token.GetString());
    };
    while (qvpn::ReadTextLine(line, sizeof line, file)) {
        _MODULE_INFO parsed;
        // Lines that ParseVersionLine rejects are skipped without a log entry.
        if (!ParseVersionLine(line, parsed, detail))
            continue;
        auto* module = new _MODULE_INFO(parsed);
        m_Modules.push_back(module);
        WriteLog(3, "ParseVersionInfo : Module[%2d] = %s | %s | %s ", static_cast<int>(m_Modules.size()),
                 module->LocalFile.GetString(), module->RemoteFile.GetString(), module->Option.GetString());
    }
    fclose(file);
    // Returns true even when no line parsed; CompareVersionInfo catches the empty list.
    return true;
}

int CAULMgr::SplitList(const CString& input, std::vector<CString>& fields) {
    return SplitVersionLine(input, fields, [this](const CString& line, const CString& token, bool added) {
        WriteLog(4, added ? "SplitList(%s) :  %s --> ADD" : "SplitList(%s) :  %s --> Invalid Length",
                 line.GetString(), token.GetString());
    });
}

CString CAULMgr::FormatTime(__time64_t time) const {
    return CTime(time).Format("%Y-%m-%d %H:%M:%S");
}

bool CAULMgr::CompareVersionInfo() {
    SetStep(4);
    if (m_Modules.empty()) {
        WriteLog(1, KSTR("CompareVersionInfo :  ERROR, 버전 정보가 없습니다."));
        return false;
    }
    int n = 0;
    for (_MODULE_INFO* module : m_Modules) {
        ++n;
        // Cleared first so that flags from an earlier comparison do not carry over.
        module->Download = 0;
        // F or S forces a download without asking the server for a time.
        if (module->Option.Find('F') >= 0 || module->Option.Find('S') >= 0) {
            module->Download = 1;
            WriteLog(3, "CompareVersionInfo : Module[%2d] : %s : Update Option(%s)-> will be downloded ", n,
                     module->LocalFile.GetString(), module->Option.GetString());
            continue;
        }
        __time64_t serverTime = 0;
        __time64_t localTime = 0;
        // The result is ignored. On failure serverTime stays 0, so an existing local file is never
        // fetched, since its time is at least 0, while a missing one still is.
        m_DownLoader.GetRemoteFileTime(module->RemoteFile, serverTime);
        CFileFind finder;
        CTime written;
        bool found = finder.FindFile(module->LocalFile);
        if (found) {
            finder.FindNextFile();
            found = finder.GetLastWriteTime(written) != FALSE;
        }
        if (!found) {
            module->Download = 1;
        } else {
            // Negative times count as 0.
            localTime = written.GetTime() < 0 ? 0 : written.GetTime();
            // Only strictly older files are fetched: a local time of 1000 against a server time of
            // 1001 gives 1, and equal times give 0.
            module->Download = localTime < serverTime ? 1 : 0;
        }
        WriteLog(3,
                 "CompareVersionInfo : Module[%2d] : %s : Local Time(%s) , Server Time(%s) -> Download =%d",
                 n, module->LocalFile.GetString(), FormatTime(localTime).GetString(),
                 FormatTime(serverTime).GetString(), module->Download);
    }
    return true;
}
