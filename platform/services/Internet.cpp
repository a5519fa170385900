/*
 * Provides a set of WinINet calls on top of libcurl. Sessions, connections, open remote files and
 * FTP find results are heap objects, and their addresses serve as HINTERNET handles. Every object
 * is registered in a global set under a mutex, and calls accept a handle only while it is in that
 * set and of the expected kind. Each connection owns one CInternetTransfer and at most one current
 * file reading through it; an FTP open, a find or an HTTP send first detaches the previous file.
 * FTP connections log in when made, while HTTP requests reach the server only at HttpSendRequestA,
 * after which HttpQueryInfoA and InternetReadFile work on the response.
 */
#include "platform/services/Internet.h"

#include "platform/base/LastError.h"
#include "platform/services/InternetTransfer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

namespace {

// The kind tag lets Lookup refuse a handle of the wrong type before it is downcast.
enum class Kind { Session, Connection, File, Find };

// The virtual destructor lets InternetCloseHandle delete any handle through Object* and still free
// the derived fields.
struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
};

struct Connection;

struct Session : Object {
    Session() : Object(Kind::Session) {}
    std::string agent;
};

// An open remote file: FTP download or HTTP request. It reads through its connection's transfer
// for as long as it is that transfer's current user.
struct File : Object {
    File() : Object(Kind::File) {}
    // This pointer is set to null when the file is detached or its connection is closed. Every
    // later read or query then fails with ERROR_INTERNET_INCORRECT_HANDLE_TYPE.
    Connection* connection = nullptr;
    std::string object;
    // An FTP file is sent as soon as it opens. An HTTP request is sent only after HttpSendRequestA
    // starts it, and queries and reads are refused until then.
    bool sent = false;
};

struct Connection : Object {
    Connection() : Object(Kind::Connection) {}
    std::string agent;
    std::string host;
    INTERNET_PORT port = 0;
    std::string user;
    std::string password;
    DWORD service = 0; // INTERNET_SERVICE_FTP or _HTTP, over TLS when `secure`
    bool secure = false;
    bool passive = false;
    qvpn::CInternetTransfer transfer;
    // The one file whose reads this transfer serves. DropCurrentFile clears this link together
    // with the file's own link back.
    File* current = nullptr;
};

std::mutex g_lock;
// The live set decides whether a handle is valid. A closed handle is removed here before its
// object is deleted.
std::unordered_set<Object*> g_live;

HINTERNET Register(Object* object) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_live.insert(object);
    return object;
}

template <typename T>
T* Lookup(HINTERNET handle, Kind kind) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto* object = static_cast<Object*>(handle);
    // Validity is decided by membership in the set, so a handle that was never registered, or was
    // already closed, is refused without being dereferenced.
    if (!handle || !g_live.count(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (object->kind != kind) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return static_cast<T*>(object);
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Bytes that may stand in a URL path as they are; everything else is percent-encoded.
std::string EncodePath(const std::string& path) {
    // '%' is kept, so a name that already holds an escape such as "%20" passes unchanged, and '?'
    // is kept as well.
    static const char* keep = "-._~!$&'()*+,;=:@/?%";
    std::string out = "/";
    // Example: "/pub/a" becomes "//pub/a", while "pub/a" becomes "/pub/a".
    size_t start = (!path.empty() && path[0] == '/') ? 1 : 0;
    if (start == 1)
        out += "/"; // keeps an absolute FTP name absolute
    for (size_t i = start; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        // Any other byte is written as an escape; for example, "a b" becomes "/a%20b" because the
        // blank is 0x20.
        if (isalnum(c) || (c < 0x80 && c > 0x20 && strchr(keep, c))) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// Blanks, control and non-ASCII bytes, and characters that would end or change the host part of
// the URL are refused. The first such character decides the result: a bracket is accepted only
// when the host starts with '[' and ends with ']', so "[::1]" passes, and any other such character
// gives false.
bool ValidHost(const std::string& host) {
    if (host.empty())
        return false;
    for (unsigned char c : host) {
        if (c <= 0x20 || c >= 0x7F || strchr("/\\@?#%[]", c))
            return (c == '[' || c == ']') && host.front() == '[' && host.back() == ']';
    }
    return true;
}

std::string Url(const Connection* c, const char* scheme, const std::string& path) {
    std::string host = c->host;
    // A bare IPv6 literal is bracketed so that the port separator stays unambiguous; for example,
    // "::1" becomes "[::1]".
    if (host.find(':') != std::string::npos && host.front() != '[')
        host = "[" + host + "]";
    return std::string(scheme) + "://" + host + ":" + std::to_string(c->port) + EncodePath(path);
}

// No option turns verification off. libcurl reads no trust store from the environment itself, so
// the variables that OpenSSL honours are handed to it here.
void SetupTls(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // TLS 1.2 is the lowest version allowed.
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    const char* file = getenv("SSL_CERT_FILE");
    if (file && *file)
        curl_easy_setopt(easy, CURLOPT_CAINFO, file);
    const char* dir = getenv("SSL_CERT_DIR");
    if (dir && *dir)
        curl_easy_setopt(easy, CURLOPT_CAPATH, dir);
}

void SetupFtp(Connection* c, CURL* easy, const std::string& path) {
    curl_easy_setopt(easy, CURLOPT_URL, Url(c, "ftp", path).c_str());
    if (c->secure) {
        SetupTls(easy);
        curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(easy, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    }
    // An empty user name logs in as "anonymous".
    curl_easy_setopt(easy, CURLOPT_USERNAME, c->user.empty() ? "anonymous" : c->user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, c->password.c_str());
    // NOCWD makes libcurl use the whole path at once instead of changing into each directory on
    // the way.
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    // FTPS always goes passive: libcurl before 8.0 never starts TLS on a data connection the server
    // made, and a firewall or NAT cannot read an encrypted PORT command to let one through anyway.
    if (!c->passive && !c->secure)
        curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");
    // Transfers are binary unless FtpOpenFileA asks for ASCII.
    curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L);
}

// Converts struct tm fields into SYSTEMTIME: the year gains 1900, the month gains 1, the day of
// week comes from tm_wday, and milliseconds are 0.
SYSTEMTIME UtcSystemTime(__time64_t time) {
    struct tm tm = {};
    CTime(time).GetGmtTm(&tm);
    return {static_cast<WORD>(tm.tm_year + 1900), static_cast<WORD>(tm.tm_mon + 1),
            static_cast<WORD>(tm.tm_wday),        static_cast<WORD>(tm.tm_mday),
            static_cast<WORD>(tm.tm_hour),        static_cast<WORD>(tm.tm_min),
            static_cast<WORD>(tm.tm_sec),         0};
}

// Detaches the connection's current file, which can then no longer read.
void DropCurrentFile(Connection* c) {
    // Both links are cleared, so the detached file's handle fails its checks instead of reading
    // data from the next transfer.
    if (c->current) {
        c->current->connection = nullptr;
        c->current = nullptr;
    }
    c->transfer.Stop();
}

} // namespace

HINTERNET InternetOpenA(LPCSTR agent, DWORD, LPCSTR, LPCSTR, DWORD) {
    // Only the agent is kept. Connections copy it, so closing the session leaves them usable.
    auto* session = new Session;
    session->agent = agent ? agent : "";
    SetLastError(ERROR_SUCCESS);
    return Register(session);
}

HINTERNET InternetConnectA(HINTERNET internet, LPCSTR server, INTERNET_PORT port, LPCSTR user,
                           LPCSTR password, DWORD service, DWORD flags, DWORD_PTR) {
    auto* session = Lookup<Session>(internet, Kind::Session);
    if (!session)
        return nullptr;
    // The TLS services become plain FTP or HTTP with `secure` set. For example,
    // INTERNET_SERVICE_HTTPS becomes HTTP with secure true, and its default port is the HTTPS one.
    bool secure = service == INTERNET_SERVICE_FTPS || service == INTERNET_SERVICE_HTTPS;
    if (secure)
        service = service == INTERNET_SERVICE_FTPS ? INTERNET_SERVICE_FTP : INTERNET_SERVICE_HTTP;
    if (service != INTERNET_SERVICE_FTP && service != INTERNET_SERVICE_HTTP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string host = server ? server : "";
    if (!ValidHost(host)) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    auto connection = std::make_unique<Connection>();
    connection->agent = session->agent;
    connection->host = host;
    connection->service = service;
    connection->secure = secure;
    INTERNET_PORT defaultPort = service == INTERNET_SERVICE_FTP ? INTERNET_DEFAULT_FTP_PORT
                                : secure                        ? INTERNET_DEFAULT_HTTPS_PORT
                                                                : INTERNET_DEFAULT_HTTP_PORT;
    // FTP uses the FTP default port whether or not it is secure.
    connection->port = port != INTERNET_INVALID_PORT_NUMBER ? port : defaultPort;
    connection->user = user ? user : "";
    connection->password = password ? password : "";
    connection->passive = (flags & INTERNET_FLAG_PASSIVE) != 0;
    // On this failure, and on every failure below, the unique_ptr frees the connection. It is
    // released only at registration.
    if (!connection->transfer.IsValid()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (service == INTERNET_SERVICE_FTP) {
        // Log in now; the connection stays open for the transfers that follow.
        CURL* easy = connection->transfer.Prepare();
        SetupFtp(connection.get(), easy, "");
        // With no body requested, a bad host or login fails InternetConnectA itself rather than
        // the first open.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        DWORD error = 0;
        if (!connection->transfer.RunToEnd(&error)) {
            SetLastError(error);
            return nullptr;
        }
    }
    SetLastError(ERROR_SUCCESS);
    return Register(connection.release());
}

HINTERNET FtpOpenFileA(HINTERNET handle, LPCSTR fileName, DWORD access, DWORD flags, DWORD_PTR) {
    auto* c = Lookup<Connection>(handle, Kind::Connection);
    if (!c)
        return nullptr;
    // Only reading is supported. An HTTP connection is reported as the wrong handle type, while a
    // missing name or other access is reported as an invalid parameter.
    if (c->service != INTERNET_SERVICE_FTP || !fileName || !*fileName || access != GENERIC_READ) {
        SetLastError(c->service != INTERNET_SERVICE_FTP
                         ? static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE)
                         : static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        return nullptr;
    }
    // An earlier file on this connection is detached and its transfer stopped, even mid-read, so
    // its handle can no longer read.
    DropCurrentFile(c);
    CURL* easy = c->transfer.Prepare();
    SetupFtp(c, easy, fileName);
    if (flags & FTP_TRANSFER_TYPE_ASCII)
        curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 1L);
    DWORD error = 0;
    // If the transfer fails to start, no file handle is made and the connection has no current
    // file.
    if (!c->transfer.Start(&error)) {
        SetLastError(error);
        return nullptr;
    }
    auto* file = new File;
    file->connection = c;
    file->object = fileName;
    // FTP has no separate send step, so the file is ready for reads at once.
    file->sent = true;
    c->current = file;
    SetLastError(ERROR_SUCCESS);
    return Register(file);
}

HINTERNET FtpFindFirstFileA(HINTERNET handle, LPCSTR searchFile, WIN32_FIND_DATAA* findData, DWORD,
                            DWORD_PTR) {
    auto* c = Lookup<Connection>(handle, Kind::Connection);
    if (!c)
        return nullptr;
    if (c->service != INTERNET_SERVICE_FTP || !searchFile || !*searchFile || !findData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Unlike FtpOpenFileA, a find does not interrupt a file that is still reading.
    if (c->current && c->transfer.Active()) {
        SetLastError(ERROR_FTP_TRANSFER_IN_PROGRESS);
        return nullptr;
    }
    DropCurrentFile(c);
    CURL* easy = c->transfer.Prepare();
    SetupFtp(c, easy, searchFile);
    // Only the size and modification time are asked for; nothing is downloaded.
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_FILETIME, 1L);
    DWORD error = 0;
    if (!c->transfer.RunToEnd(&error)) {
        // ERROR_INTERNET_EXTENDED_ERROR becomes ERROR_NO_MORE_FILES, and other errors pass through
        // unchanged.
        SetLastError(error == ERROR_INTERNET_EXTENDED_ERROR ? ERROR_NO_MORE_FILES : error);
        return nullptr;
    }
    memset(findData, 0, sizeof *findData);
    curl_off_t size = -1;
    curl_off_t when = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    curl_easy_getinfo(easy, CURLINFO_FILETIME_T, &when);
    if (size >= 0) {
        // The 64-bit size is split into two halves; for example, 5 GiB (0x140000000) gives high 1
        // and low 0x40000000.
        findData->nFileSizeLow = static_cast<DWORD>(static_cast<uint64_t>(size) & 0xFFFFFFFFu);
        findData->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(size) >> 32);
    }
    if (when >= 0) {
        // The server's digits as they read: the caller decides in which zone they count.
        SYSTEMTIME st = UtcSystemTime(static_cast<__time64_t>(when));
        SystemTimeToFileTime(&st, &findData->ftLastWriteTime);
    }
    findData->dwFileAttributes = 0x80; // FILE_ATTRIBUTE_NORMAL
    // Only the last path component is reported as the name.
    const char* slash = strrchr(searchFile, '/');
    snprintf(findData->cFileName, sizeof findData->cFileName, "%s", slash ? slash + 1 : searchFile);
    SetLastError(ERROR_SUCCESS);
    // The find handle carries no data; at most one entry is reported, through findData.
    return Register(new Object(Kind::Find));
}

HINTERNET HttpOpenRequestA(HINTERNET handle, LPCSTR verb, LPCSTR objectName, LPCSTR, LPCSTR, LPCSTR*, DWORD,
                           DWORD_PTR) {
    auto* c = Lookup<Connection>(handle, Kind::Connection);
    if (!c)
        return nullptr;
    if (c->service != INTERNET_SERVICE_HTTP) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    // A null or empty verb counts as GET.
    if (verb && *verb && strcmp(verb, "GET") != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    // Nothing is contacted yet, and the request becomes current only when it is sent.
    auto* file = new File;
    file->connection = c;
    file->object = objectName ? objectName : "";
    SetLastError(ERROR_SUCCESS);
    return Register(file);
}

BOOL HttpSendRequestA(HINTERNET handle, LPCSTR, DWORD, LPVOID, DWORD) {
    auto* file = Lookup<File>(handle, Kind::File);
    if (!file)
        return FALSE;
    Connection* c = file->connection;
    // The connection is null once the connection handle has been closed.
    if (!c || c->service != INTERNET_SERVICE_HTTP)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    DropCurrentFile(c);
    // DropCurrentFile clears the link of whichever file was current, including this one when it is
    // sent again, so the link is restored here.
    file->connection = c;
    CURL* easy = c->transfer.Prepare();
    curl_easy_setopt(easy, CURLOPT_URL, Url(c, c->secure ? "https" : "http", file->object).c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, c->agent.c_str());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    // At most 10 redirects are followed.
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // A connection over TLS is never redirected into the clear.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, c->secure ? "https" : "http,https");
    if (c->secure)
        SetupTls(easy);
    if (!c->user.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, c->user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, c->password.c_str());
        // CURLAUTH_ANY lets libcurl pick whichever method the server offers.
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
    // The header list is built once on first use and kept for the life of the process, so it
    // outlives every transfer that points at it.
    static curl_slist* s_headers = [] {
        curl_slist* list = curl_slist_append(nullptr, "Accept: */*");
        list = curl_slist_append(list, "Cache-Control: no-cache");
        list = curl_slist_append(list, "Pragma: no-cache");
        return curl_slist_append(list, "Connection: Keep-Alive");
    }();
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, s_headers);
    DWORD error = 0;
    if (!c->transfer.Start(&error))
        return Fail(error);
    // The file becomes current only after the transfer has started, so a failed send leaves no
    // file able to read.
    c->current = file;
    file->sent = true;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL HttpQueryInfoA(HINTERNET handle, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD) {
    auto* file = Lookup<File>(handle, Kind::File);
    if (!file)
        return FALSE;
    Connection* c = file->connection;
    // Only the sent request that is still current on its connection may be queried.
    if (!c || c->current != file || !file->sent || c->service != INTERNET_SERVICE_HTTP)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    if (!buffer || !bufferLength)
        return Fail(ERROR_INVALID_PARAMETER);
    // The low 16 bits choose the header; the high bits are modifier flags that pick the output
    // form below.
    DWORD level = infoLevel & 0xFFFFu;
    std::string value;
    if (level == HTTP_QUERY_STATUS_CODE) {
        value = std::to_string(c->transfer.Status());
    } else {
        const char* name = level == HTTP_QUERY_CONTENT_LENGTH  ? "Content-Length"
                           : level == HTTP_QUERY_LAST_MODIFIED ? "Last-Modified"
                                                               : nullptr;
        if (!name)
            return Fail(ERROR_NOT_SUPPORTED);
        if (!c->transfer.Header(name, &value))
            return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    }
    // Example: "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT" is parsed by curl_getdate and
    // returned in SYSTEMTIME form.
    if (infoLevel & HTTP_QUERY_FLAG_SYSTEMTIME) {
        if (*bufferLength < sizeof(SYSTEMTIME)) {
            *bufferLength = sizeof(SYSTEMTIME);
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        time_t t = curl_getdate(value.c_str(), nullptr);
        if (t < 0)
            return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
        SYSTEMTIME st = UtcSystemTime(static_cast<__time64_t>(t));
        memcpy(buffer, &st, sizeof st);
        *bufferLength = sizeof st;
    } else if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
        if (*bufferLength < sizeof(DWORD)) {
            *bufferLength = sizeof(DWORD);
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        // A value that is not a number converts to 0.
        DWORD number = static_cast<DWORD>(strtoul(value.c_str(), nullptr, 10));
        memcpy(buffer, &number, sizeof number);
        *bufferLength = sizeof number;
    } else {
        // The text form needs room for the terminator but reports the length without it; for
        // example, status "200" needs 4 bytes and reports 3.
        if (*bufferLength < value.size() + 1) {
            *bufferLength = static_cast<DWORD>(value.size() + 1);
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        memcpy(buffer, value.c_str(), value.size() + 1);
        *bufferLength = static_cast<DWORD>(value.size());
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL InternetReadFile(HINTERNET handle, LPVOID buffer, DWORD toRead, LPDWORD read) {
    auto* file = Lookup<File>(handle, Kind::File);
    if (!file)
        return FALSE;
    if (!read || (!buffer && toRead > 0))
        return Fail(ERROR_INVALID_PARAMETER);
    *read = 0;
    Connection* c = file->connection;
    if (!c || c->current != file || !file->sent)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    DWORD error = 0;
    if (!c->transfer.Read(buffer, toRead, read, &error))
        return Fail(error);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL InternetCloseHandle(HINTERNET handle) {
    Object* object = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        object = static_cast<Object*>(handle);
        if (!handle || !g_live.count(object))
            return Fail(ERROR_INVALID_HANDLE);
        // The handle leaves the set under the lock first, so other calls stop finding it while it
        // is torn down.
        g_live.erase(object);
    }
    // Closing a file stops the transfer only when that file is still the connection's current one.
    if (object->kind == Kind::File) {
        auto* file = static_cast<File*>(object);
        if (file->connection && file->connection->current == file)
            DropCurrentFile(file->connection);
    } else if (object->kind == Kind::Connection) {
        auto* connection = static_cast<Connection*>(object);
        // The connection's own transfer is stopped before any of its files are detached.
        DropCurrentFile(connection);
        // Requests made on it stay handles of their own, but can no longer be used.
        std::lock_guard<std::mutex> guard(g_lock);
        for (Object* o : g_live) {
            if (o->kind == Kind::File && static_cast<File*>(o)->connection == connection)
                static_cast<File*>(o)->connection = nullptr;
        }
    }
    // Deleting a session leaves alive the connections made from it.
    delete object;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
