#pragma once
// The internet client calls of the updater's downloader (in place of WinInet), on libcurl.
// Pull model: a connection keeps one curl handle (FTP logs in at connect, HTTP keeps the
// connection alive); a remote file is an open transfer read in pieces, whose headers can be
// queried before its body is read. Failures leave an ERROR_INTERNET_* code as the last error.
// Proxies come from the usual environment variables (http_proxy, ftp_proxy, no_proxy).

#include "platform/base/Time.h"
#include "platform/base/WinTypes.h"

typedef void* HINTERNET;
typedef WORD INTERNET_PORT;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime; // for FTP: the server's listing time, as it reads (no zone applied)
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};

#define INTERNET_OPEN_TYPE_PRECONFIG 0u
#define INTERNET_SERVICE_FTP 1u
#define INTERNET_SERVICE_HTTP 3u
#define INTERNET_DEFAULT_FTP_PORT 21
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443
// Our own services beside WinInet's: FTP with explicit TLS (AUTH TLS, protected data channel) and
// HTTP over TLS, each its plain service's number plus 10. The server's certificate chain is always
// verified against the trust store (SSL_CERT_FILE / SSL_CERT_DIR when set) and its name checked.
#define INTERNET_SERVICE_FTPS 11u
#define INTERNET_SERVICE_HTTPS 13u
#define INTERNET_INVALID_PORT_NUMBER 0

#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_PASSIVE 0x08000000u
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000u
#define INTERNET_FLAG_EXISTING_CONNECT 0x20000000u
#define FTP_TRANSFER_TYPE_ASCII 0x1u
#define FTP_TRANSFER_TYPE_BINARY 0x2u
#ifndef GENERIC_READ
#define GENERIC_READ 0x80000000u
#endif

#define HTTP_QUERY_CONTENT_LENGTH 5u
#define HTTP_QUERY_LAST_MODIFIED 11u
#define HTTP_QUERY_STATUS_CODE 19u
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u
#define HTTP_QUERY_FLAG_SYSTEMTIME 0x40000000u

enum : DWORD {
    ERROR_INTERNET_TIMEOUT = 12002,
    ERROR_INTERNET_EXTENDED_ERROR = 12003,
    ERROR_INTERNET_INTERNAL_ERROR = 12004,
    ERROR_INTERNET_INVALID_URL = 12005,
    ERROR_INTERNET_NAME_NOT_RESOLVED = 12007,
    ERROR_INTERNET_INCORRECT_PASSWORD = 12014,
    ERROR_INTERNET_OPERATION_CANCELLED = 12017,
    ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018,
    ERROR_INTERNET_CANNOT_CONNECT = 12029,
    ERROR_INTERNET_CONNECTION_ABORTED = 12030,
    ERROR_INTERNET_CONNECTION_RESET = 12031,
    ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037,
    ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038,
    ERROR_INTERNET_INVALID_CA = 12045,
    ERROR_INTERNET_SEC_CERT_ERRORS = 12055,
    ERROR_FTP_TRANSFER_IN_PROGRESS = 12110,
    ERROR_HTTP_HEADER_NOT_FOUND = 12150,
    ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152,
    ERROR_HTTP_REDIRECT_FAILED = 12156,
    ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157,
};

// InternetOpenA: the root handle; `agent` is the User-Agent of HTTP requests.
HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags);
// InternetConnectA: a connection to one server. FTP logs in at once (a wrong login fails here) and
// uses active mode unless INTERNET_FLAG_PASSIVE (FTPS: always passive); HTTP sends nothing until a
// request is sent. Port 0 is the service's default: 21 for FTP and FTPS, 80 for HTTP, 443 for HTTPS.
HINTERNET InternetConnectA(HINTERNET internet, LPCSTR server, INTERNET_PORT port, LPCSTR user,
                           LPCSTR password, DWORD service, DWORD flags, DWORD_PTR context);
// FtpOpenFileA: starts a binary download; fails when the server refuses it. One transfer per
// connection: an open file of the same connection stops being readable.
HINTERNET FtpOpenFileA(HINTERNET connection, LPCSTR fileName, DWORD access, DWORD flags, DWORD_PTR context);
// FtpFindFirstFileA: size and listing time of one remote file (no wildcards); the returned handle
// only needs closing. ERROR_NO_MORE_FILES when the file is not there.
HINTERNET FtpFindFirstFileA(HINTERNET connection, LPCSTR searchFile, WIN32_FIND_DATAA* findData, DWORD flags,
                            DWORD_PTR context);
// HttpOpenRequestA: a GET of `objectName` with the given accepted types, never from a cache.
HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName, LPCSTR version,
                           LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context);
// HttpSendRequestA: sends the request and returns once the response head is in (any status).
BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength);
// HttpQueryInfoA: a header of the response, as text, as a number or as a SYSTEMTIME (UTC).
BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index);
// InternetReadFile: the next bytes of an open file; 0 bytes read at its end.
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD numberOfBytesToRead, LPDWORD numberOfBytesRead);
// InternetCloseHandle: closes any handle; closing a parent closes what it holds.
BOOL InternetCloseHandle(HINTERNET handle);

// SystemTimeToFileTime: UTC broken-down time to 100-ns units since 1601; fails on invalid fields.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
