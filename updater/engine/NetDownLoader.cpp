/*
 * Talks to the update server through a chain of WinINet handles. SetLoginInfo stores the server,
 * protocol and port, Connect opens the session and connection handles, and _IsRemoteFileOpened
 * opens the remote file handle on demand for HTTP size and time queries and for downloads. An HTTP
 * request opened for a query is handed to the next download of the same name, as long as nothing
 * has read from it yet. FTP takes size and time from a listing instead. DownloadFile fills a
 * temporary file beside the target, asks the owner to accept it and only then renames it over the
 * target.
 */
#include "updater/engine/NetDownLoader.h"

#include "platform/base/File.h"
#include "platform/base/FileCheck.h"
#include "platform/base/FileSystem.h"
#include "platform/base/LastError.h"
#include "platform/base/Time.h"
#include "updater/engine/ModulePath.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Bytes gathered before one write to disk: 256 KiB, so about 32 reads of 8,192 bytes go out in a
// single Write.
constexpr size_t kWriteBehind = 256 * 1024;

} // namespace

CNetDownLoader::CNetDownLoader(LPCSTR agentName) : CLogWriter("CNetDownLoader", 3), m_strAgent(agentName) {
    OpenLogFile("NetDownLoader.log");
}

// Handles are closed from the innermost out: remote file, then connection, then session.
CNetDownLoader::~CNetDownLoader() {
    CloseInternetHandle(m_hRemoteFile);
    CloseInternetHandle(m_hConnect);
    CloseInternetHandle(m_hInternet);
}

void CNetDownLoader::WriteLine(int level, LPCSTR name, LPCSTR text) {
    // Lines above m_nThreshold are dropped, so the level-4 per-read lines of DownloadFile appear
    // only when the threshold is 4 or more.
    if (level > m_nThreshold)
        return;
    CLogWriter::WriteLine(level, name, text);
}

// For example, "bin\a.dll" gives "bin\a.dll.~download", a name the module path checks refuse as a
// target.
CString CNetDownLoader::TempPathFor(LPCSTR localPath) {
    return CString(localPath) + kDownloadSuffix;
}

int CNetDownLoader::ProtocolFor(const CString& name) {
    if (name.CompareNoCase("FTP") == 0)
        return INTERNET_SERVICE_FTP;
    if (name.CompareNoCase("FTPS") == 0)
        return INTERNET_SERVICE_FTPS;
    if (name.CompareNoCase("HTTPS") == 0)
        return INTERNET_SERVICE_HTTPS;
    return INTERNET_SERVICE_HTTP;
}

bool CNetDownLoader::SetLoginInfo(LPCSTR server, int protocol, int port, LPCSTR user, LPCSTR password) {
    // Only the low 16 bits of the port are kept. A port of 65,536 becomes 0 and then the
    // protocol's default port, and -1 becomes 65,535.
    WORD p = static_cast<WORD>(port & 0xFFFF);
    if (protocol == INTERNET_SERVICE_FTP || protocol == INTERNET_SERVICE_FTPS) {
        if (p == 0)
            p = INTERNET_DEFAULT_FTP_PORT;
    } else if (protocol == INTERNET_SERVICE_HTTP) {
        if (p == 0)
            p = INTERNET_DEFAULT_HTTP_PORT;
    } else if (protocol == INTERNET_SERVICE_HTTPS) {
        if (p == 0)
            p = INTERNET_DEFAULT_HTTPS_PORT;
    } else {
        // An unknown protocol number leaves every stored setting as it was.
        return false;
    }
    m_strServer = server;
    m_nProtocol = protocol;
    m_nPort = p;
    m_strUser = user;
    m_strPassword = password;
    return true;
}

bool CNetDownLoader::Connect() {
    // Earlier handles are closed first, so Connect also serves to reconnect. A failure below
    // leaves the handles opened so far, and the next Connect or the destructor closes them.
    CloseInternetHandle(m_hRemoteFile);
    CloseInternetHandle(m_hConnect);
    CloseInternetHandle(m_hInternet);
    m_hInternet = InternetOpenA(m_strAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!m_hInternet) {
        ReportApiError("InternetOpen", "");
        return false;
    }
    WriteLog(3, "InternetOpen() OK...");
    m_hConnect = InternetConnectA(m_hInternet, m_strServer, m_nPort, m_strUser, m_strPassword,
                                  static_cast<DWORD>(m_nProtocol), 0, reinterpret_cast<DWORD_PTR>(this));
    if (!m_hConnect) {
        ReportApiError("InternetConnect", "");
        return false;
    }
    // The password goes to the log only through PasswordMask.
    WriteLog(3, "InternetConnect(%s , %d, %s, %s, %d) OK...", m_strServer.GetString(), m_nPort,
             m_strUser.GetString(), PasswordMask(m_strPassword), m_nProtocol);
    return true;
}

void CNetDownLoader::ReportApiError(LPCSTR function, LPCSTR detail) {
    // The code is read before WriteLog runs, since the logging may change the last error.
    DWORD error = GetLastError();
    WriteLog(1, "ERROR : Function(%s) failed , EC=%d , %s \n", function, static_cast<int>(error), detail);
}

// On success the slot becomes null, so a repeated close does nothing. If the close fails, the
// handle stays in the slot and the next close tries it again.
void CNetDownLoader::CloseInternetHandle(HINTERNET& slot) {
    if (!slot)
        return;
    if (InternetCloseHandle(slot))
        slot = nullptr;
    else
        ReportApiError("InternetCloseHandle", "");
}

bool CNetDownLoader::_IsRemoteFileOpened(LPCSTR name) {
    if (!Connected()) {
        WriteLog(1, "_IsRemoteFileOpened : ERROR, server does not connected..");
        return false;
    }
    // A handle is reused only for the same name, still open and not yet read by a download. Once
    // DownloadFile has read it, the next query or download of that name sends a fresh request.
    if (m_hRemoteFile && m_strRemoteFileName == name && !m_bRemoteFileRead)
        return true;
    // Both openers close the previous remote handle before opening a new one.
    m_hRemoteFile = IsHttp() ? OpenHttpRequest(name) : OpenFtpFile(name);
    m_bRemoteFileRead = false;
    if (!m_hRemoteFile) {
        WriteLog(1, "_IsRemoteFileOpened : ERROR, could not open remote file handle : %s", name);
        return false;
    }
    return true;
}

HINTERNET CNetDownLoader::OpenFtpFile(LPCSTR name) {
    // The name is cleared first, so a failed open leaves no name that seems to match a handle.
    m_strRemoteFileName.Empty();
    if (!Connected())
        return nullptr;
    CloseInternetHandle(m_hRemoteFile);
    HINTERNET file =
        FtpOpenFileA(m_hConnect, name, GENERIC_READ, INTERNET_FLAG_RELOAD | FTP_TRANSFER_TYPE_BINARY,
                     reinterpret_cast<DWORD_PTR>(this));
    if (!file) {
        ReportApiError("FtpOpenFile", "");
        return nullptr;
    }
    WriteLog(3, "FtpOpenFile(%s) OK...", name);
    m_strRemoteFileName = name;
    return file;
}

HINTERNET CNetDownLoader::OpenHttpRequest(LPCSTR name) {
    m_strRemoteFileName.Empty();
    if (!Connected())
        return nullptr;
    CloseInternetHandle(m_hRemoteFile);
    // This is the null-terminated accept list HttpOpenRequest expects. The null verb makes the
    // request a GET.
    LPCSTR acceptTypes[] = {"*/*", nullptr};
    HINTERNET request =
        HttpOpenRequestA(m_hConnect, nullptr, name, nullptr, nullptr, acceptTypes,
                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION,
                         reinterpret_cast<DWORD_PTR>(this));
    if (!request) {
        ReportApiError("HttpOpenRequest", "");
        return nullptr;
    }
    WriteLog(3, "HttpOpenRequest(%s) OK...", name);
    // The request is sent at once, so Content-Length and Last-Modified can be queried before any
    // body is read.
    if (!HttpSendRequestA(request, nullptr, 0, nullptr, 0)) {
        ReportApiError("HttpSendRequest", "");
        CloseInternetHandle(request);
        return nullptr;
    }
    WriteLog(3, "HttpSendRequest(%s) OK...", name);
    m_strRemoteFileName = name;
    return request;
}

bool CNetDownLoader::CanQueryRemoteFile(const CString& prefix, LPCSTR name) {
    if (!Connected()) {
        WriteLog(1, "%s : ERROR, server does not connected..", prefix.GetString());
        return false;
    }
    // Only HTTP needs an open request here, because FTP answers from a listing.
    if (IsHttp() && !_IsRemoteFileOpened(name)) {
        WriteLog(1, "%s : ERROR, remote file could not opened..", prefix.GetString());
        return false;
    }
    return true;
}

// FTP answers size and time from a listing of the file, which needs no open transfer.
bool CNetDownLoader::FindFtpFile(LPCSTR name, WIN32_FIND_DATAA& found) {
    // The open transfer is closed first, because a WinINet FTP connection runs one operation at a
    // time.
    CloseInternetHandle(m_hRemoteFile);
    HINTERNET find = FtpFindFirstFileA(
        m_hConnect, name, &found,
        INTERNET_FLAG_RELOAD | INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    if (!find) {
        ReportApiError("FtpFindFirstFile", "");
        return false;
    }
    // Only the first entry is needed, so the find handle is closed straight away.
    CloseInternetHandle(find);
    return true;
}

bool CNetDownLoader::GetRemoteFileSize(LPCSTR name, DWORD& size) {
    CString prefix;
    prefix.Format("GetRemoteFileSize(%s)", name);
    if (!CanQueryRemoteFile(prefix, name))
        return false;
    if (IsHttp()) {
        char text[32] = {};
        DWORD length = sizeof text;
        if (!HttpQueryInfoA(m_hRemoteFile, HTTP_QUERY_CONTENT_LENGTH, text, &length, nullptr)) {
            ReportApiError("HttpQueryInfo", "");
            return false;
        }
        // Content-Length arrives as text: "1048576" gives 1,048,576, and a header without digits
        // gives 0.
        size = static_cast<DWORD>(strtol(text, nullptr, 10));
        WriteLog(3, "%s : HttpQueryInfo : size =%d", prefix.GetString(), static_cast<int>(size));
        return true;
    }
    WIN32_FIND_DATAA found;
    if (!FindFtpFile(name, found))
        return false;
    // Only the low 32 bits of the listed size are returned.
    size = found.nFileSizeLow;
    WriteLog(3, "%s : FtpFindFirstFile  size = %d ", prefix.GetString(), static_cast<int>(size));
    return true;
}

bool CNetDownLoader::GetRemoteFileTime(LPCSTR name, __time64_t& time) {
    CString prefix;
    prefix.Format("GetRemoteFileTime(%s)", name);
    if (!CanQueryRemoteFile(prefix, name))
        return false;
    if (IsHttp()) {
        SYSTEMTIME st = {};
        DWORD length = sizeof st;
        // The SYSTEMTIME flag makes WinINet parse the header date instead of returning text.
        if (!HttpQueryInfoA(m_hRemoteFile, HTTP_QUERY_FLAG_SYSTEMTIME | HTTP_QUERY_LAST_MODIFIED, &st,
                            &length, nullptr)) {
            ReportApiError("HttpQueryInfo", "");
            return false;
        }
        WriteLog(3, "%s : HttpQueryInfo date = %04d-%02d-%02d %02d:%02d:%02d", prefix.GetString(), st.wYear,
                 st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
        FILETIME ft;
        // A date that cannot become a FILETIME is refused here, before CTime is built from it.
        if (!SystemTimeToFileTime(&st, &ft)) {
            ReportApiError("SystemTimeToFileTime", "");
            return false;
        }
        // HTTP dates are GMT, hence FromUtc. A result before the epoch is negative and is stored
        // as 0.
        CTime converted = CTime::FromUtc(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
        time = converted.GetTime() < 0 ? 0 : converted.GetTime();
        WriteLog(3, "%s : Converted DateTime = %s", prefix.GetString(),
                 CTime(time).Format("%Y-%m-%d %H:%M:%S").GetString());
        return true;
    }
    WIN32_FIND_DATAA found;
    if (!FindFtpFile(name, found))
        return false;
    // The listing's time is a time of this computer's zone.
    SYSTEMTIME st = {};
    __time64_t value = 0;
    // Years before 1970 and failed conversions leave the time at 0.
    if (FileTimeToSystemTime(&found.ftLastWriteTime, &st) && st.wYear >= 1970) {
        CTime local(st);
        value = local.GetTime() < 0 ? 0 : local.GetTime();
    }
    time = value;
    WriteLog(3, "%s : FtpFindFirstFile  date = %s ", prefix.GetString(),
             CTime(time).Format("%Y-%m-%d %H:%M:%S").GetString());
    return true;
}

// expectedSize only goes to the owner and, when above 0, enables the bar. The bytes received are
// not compared with it here.
bool CNetDownLoader::DownloadFile(LPCSTR remoteName, LPCSTR localPath, int expectedSize) {
    CString prefix;
    prefix.Format("DownloadFile(%s->%s)", remoteName, localPath);
    if (!_IsRemoteFileOpened(remoteName)) {
        WriteLog(1, "%s : ERROR, remote file could not opened..", prefix.GetString());
        return false;
    }
    CString local(localPath);
    // Folders are made only when a backslash follows the first character. "sub\a.dll" makes
    // "sub\", while "a.dll" or a path starting with a backslash makes none.
    int firstSlash = local.Find('\\');
    if (!local.IsEmpty() && firstSlash > 0) {
        // The folder keeps its trailing backslash: "a\b\c.dll" gives "a\b\".
        CString folder = local.Left(local.ReverseFind('\\') + 1);
        if (!CreateFolderPath(folder)) {
            WriteLog(1, "%s : ERROR, could not create local folder(%s)", prefix.GetString(),
                     folder.GetString());
            return false;
        }
    }
    // The target is replaced only by a complete file, so a broken download leaves the old one.
    CString temp = TempPathFor(localPath);
    // Made afresh, never through what an earlier run or anyone else left under that name: a link
    // there would send the bytes to its target.
    if (qvpn::KindOf(temp) != qvpn::FileKind::Missing)
        DeleteFileA(temp);
    CFile file;
    // shareDenyWrite keeps other writers off the temporary file while it fills.
    if (!file.Open(temp, CFile::modeCreate | CFile::modeCreateNew | CFile::modeWrite | CFile::shareDenyWrite |
                             CFile::typeBinary)) {
        ReportApiError("CFile::Open", "");
        WriteLog(1, "%s : ERROR, could not create(open) local file(%s)", prefix.GetString(), localPath);
        return false;
    }
    WriteLog(3, "%s : Local File open OK : %s", prefix.GetString(), localPath);
    // The owner hears of the download once the local file is open, before the first read.
    if (m_pOwner)
        m_pOwner->BeginFileProgress(localPath, expectedSize);

    // Every failure after the open goes through discard, which closes and deletes the temporary
    // file and leaves the target untouched.
    auto discard = [&]() {
        file.Close();
        DeleteFileA(temp);
    };
    // The pieces are written in larger blocks: far fewer system calls for the same bytes.
    std::vector<char> pending;
    // There is room for the threshold plus one more read, because pending is below 256 KiB before
    // an insert of at most 8,192 bytes and so never has to grow.
    pending.reserve(kWriteBehind + sizeof(char[8192]));
    // Writes and empties the pending bytes. On a write error it puts the OS code back as the last
    // error for the log, discards the file and returns false, and the caller must then return at
    // once.
    auto flush = [&]() {
        try {
            if (!pending.empty())
                file.Write(pending.data(), static_cast<UINT>(pending.size()));
            pending.clear();
            return true;
        } catch (const CFileException& e) {
            SetLastError(static_cast<DWORD>(e.m_lOsError));
            ReportApiError("CFile::Write", "");
            discard();
            return false;
        }
    };
    char buffer[8192];
    int total = 0;
    int chunk = 0;
    // Set before the first read: from now on the request is consumed, and _IsRemoteFileOpened will
    // not hand it out again.
    m_bRemoteFileRead = true;
    for (;;) {
        // Cancellation is checked before each read, so a cancelled download leaves no partial file
        // and keeps the old target.
        if (m_pOwner && m_pOwner->CancelRequested()) {
            WriteLog(1, "%s : ERROR, download cancelled", prefix.GetString());
            discard();
            return false;
        }
        DWORD read = 0;
        if (!InternetReadFile(m_hRemoteFile, buffer, sizeof buffer, &read)) {
            ReportApiError("InternetReadFile", "");
            discard();
            return false;
        }
        // A successful read of zero bytes marks the end of the remote file.
        if (read == 0)
            break;
        total += static_cast<int>(read);
        ++chunk;
        WriteLog(4, "%s : InternetReadFile[%3d] : %3d bytes", prefix.GetString(), chunk,
                 static_cast<int>(read));
        // The bar's position is set in bytes, and only when a size was expected.
        if (expectedSize > 0 && m_pOwner) {
            IUpdateProgressBar* bar = m_pOwner->FileProgressBar();
            if (bar && bar->HasWindow())
                bar->SetPos(total);
        }
        pending.insert(pending.end(), buffer, buffer + read);
        // Writes happen only once 256 KiB have gathered. The loop exits at once when flush fails,
        // because discard has already run.
        if (pending.size() >= kWriteBehind && !flush())
            return false;
    }
    // Writes the last block, which is smaller than the threshold.
    if (!flush())
        return false;
    // On disk before it takes the old file's name, so that after a power loss the name holds the
    // old file or the new one, never an empty one.
    try {
        file.Flush();
    } catch (const CFileException& e) {
        SetLastError(static_cast<DWORD>(e.m_lOsError));
        ReportApiError("CFile::Flush", "");
        discard();
        return false;
    }
    file.Close();
    // The owner sees the complete temporary file beside the target. A refusal deletes the
    // temporary file and keeps the old target.
    if (m_pOwner && !m_pOwner->AcceptDownload(temp, localPath)) {
        DeleteFileA(temp);
        return false;
    }
    // MOVEFILE_REPLACE_EXISTING puts the new file in place, over an existing target, in a single
    // call.
    if (!MoveFileExA(temp, localPath, MOVEFILE_REPLACE_EXISTING)) {
        ReportApiError("MoveFileEx", "");
        WriteLog(1, "%s : ERROR, could not replace local file(%s)", prefix.GetString(), localPath);
        DeleteFileA(temp);
        return false;
    }
    qvpn::FlushFolderOf(localPath);
    WriteLog(3, "%s : Download complete : %s -> %s", prefix.GetString(), remoteName, localPath);
    return true;
}

// Walks up from the full path to the first ancestor that exists, then creates each level on the
// way back down. With "a" missing, "a\b\" tries "a\b\", "a\b", "a" (made), "a\b" (made) and "a\b\"
// (exists): five tries, then true.
bool CNetDownLoader::CreateFolderPath(LPCSTR folderPath) {
    char path[260];
    // Null, empty and 260-byte or longer paths are refused, since path must hold the text and its
    // terminator.
    size_t length = folderPath ? strlen(folderPath) : 0;
    if (length == 0 || length >= sizeof path)
        return false;
    memcpy(path, folderPath, length + 1);
    CString full(folderPath);
    size_t cursor = length;
    for (int tries = 0; tries < 20; ++tries) {
        BOOL made = CreateDirectoryA(path, nullptr);
        DWORD error = made ? ERROR_SUCCESS : GetLastError();
        // The parent is missing, so the cursor cuts back to the previous backslash. No backslash,
        // or one only at position 0, leaves nothing to climb to.
        if (!made && error == ERROR_PATH_NOT_FOUND) {
            CString head(path, static_cast<int>(cursor));
            int slash = head.ReverseFind('\\');
            if (slash <= 0)
                return false;
            cursor = static_cast<size_t>(slash);
            path[cursor] = '\0';
            continue;
        }
        // A folder that already exists counts as made. Any other error ends the walk.
        if (!made && error != ERROR_ALREADY_EXISTS)
            return false;
        // The full path exists once the cursor has reached its end.
        if (cursor >= length)
            return true;
        // The cut backslash is put back, and the path extends to the next backslash, or to the end
        // when there is none.
        path[cursor] = '\\';
        int next = full.Find('\\', static_cast<int>(cursor) + 1);
        cursor = next < 0 ? length : static_cast<size_t>(next);
        path[cursor] = '\0';
        if (next < 0)
            path[length] = '\0';
    }
    // Each try is one CreateDirectoryA, going up or down one level, so 20 tries bound how deep a
    // missing chain can be.
    return false;
}
