// The WinInet calls on libcurl, against a real nginx and pyftpdlib: what goes on the wire, header
// queries, handles and the time conversions.
#include "platform/base/LastError.h"
#include "platform/services/Internet.h"
#include "tests/support/FtpServer.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

using namespace qvpn::test;

// Modification time given to every served file. The Last-Modified header and the FTP listing are
// both checked against the hour it yields.
constexpr long long kJan31 = 1264914000; // 2010-01-31 05:00:00 UTC

// Each test gets a fresh nginx serving a temporary folder, plus one session handle and one
// connection handle to it. Request handles are closed by the tests; TearDown closes only these
// two.
class HttpClientTest : public testing::Test {
protected:
    void SetUp() override {
        m_root = MakeTempDir("www");
        WriteFileAt(m_root + "/update/a.bin", std::string(20000, 'a'), kJan31);
        std::string error;
        ASSERT_TRUE(m_server.Start(m_root, &error)) << error;
        m_internet = InternetOpenA("Quorilan_Update", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        ASSERT_NE(m_internet, nullptr);
        m_connect = InternetConnectA(m_internet, "127.0.0.1", static_cast<INTERNET_PORT>(m_server.Port()), "",
                                     "", INTERNET_SERVICE_HTTP, 0, 0);
        ASSERT_NE(m_connect, nullptr);
    }
    void TearDown() override {
        InternetCloseHandle(m_connect);
        InternetCloseHandle(m_internet);
    }
    // Issues a GET (a null verb) that bypasses the cache and asks for keep-alive. Failures are
    // EXPECTs, so the handle is returned even when it is null, and the caller must close it.
    HINTERNET Send(const char* object) {
        LPCSTR accept[] = {"*/*", nullptr};
        HINTERNET request = HttpOpenRequestA(
            m_connect, nullptr, object, nullptr, nullptr, accept,
            INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION, 0);
        EXPECT_NE(request, nullptr);
        EXPECT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
        return request;
    }
    // Reads until InternetReadFile fails or reports zero bytes, which marks the end of the body.
    std::string ReadAll(HINTERNET file) {
        std::string body;
        char buffer[8192];
        DWORD read = 0;
        while (InternetReadFile(file, buffer, sizeof buffer, &read) && read > 0)
            body.append(buffer, read);
        return body;
    }
    std::string m_root;
    NginxServer m_server;
    HINTERNET m_internet = nullptr;
    HINTERNET m_connect = nullptr;
};

TEST_F(HttpClientTest, GetsWithTheUpdatersHeadersOverOneConnection) {
    for (int i = 0; i < 3; ++i) {
        HINTERNET request = Send("update/a.bin");
        EXPECT_EQ(ReadAll(request).size(), 20000u);
        InternetCloseHandle(request);
    }
    std::string log = m_server.AccessLog();
    // The access log fields the updater's requests must show, separated by '|'. The field after
    // them is taken from the first match as that request's connection identifier.
    std::string line = "GET /update/a.bin HTTP/1.1|Quorilan_Update|*/*|no-cache|no-cache|";
    size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    // Takes everything from the end of the matched fields up to the line's newline, i.e. the first
    // request's connection field.
    std::string connection = log.substr(first + line.size(), log.find('\n', first) - first - line.size());
    // Keep-alive: the three requests share one connection.
    size_t count = 0;
    // Counts log lines that repeat the first request's connection field. A count of 3 means no
    // request opened a new connection.
    for (size_t at = log.find(line + connection + "\n"); at != std::string::npos;
         at = log.find(line + connection + "\n", at + 1))
        ++count;
    EXPECT_EQ(count, 3u) << log;
}

TEST_F(HttpClientTest, HeadersAnswerBeforeTheBodyIsRead) {
    HINTERNET request = Send("update/a.bin");
    char text[32];
    // A buffer of 2 cannot hold "20000" and its terminator. The call fails and reports the needed
    // size, 5 digits + 1 = 6.
    DWORD length = 2;
    EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &length, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(length, 6u);
    length = sizeof text;
    ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &length, nullptr));
    EXPECT_STREQ(text, "20000");
    SYSTEMTIME st = {};
    length = sizeof st;
    // The SYSTEMTIME flag parses the Last-Modified date into fields instead of returning text.
    ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_FLAG_SYSTEMTIME | HTTP_QUERY_LAST_MODIFIED, &st, &length,
                               nullptr));
    EXPECT_EQ(st.wYear, 2010);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 31);
    EXPECT_EQ(st.wHour, 5);
    DWORD status = 0;
    length = sizeof status;
    // The NUMBER flag returns the status code as a DWORD rather than as digits.
    ASSERT_TRUE(
        HttpQueryInfoA(request, HTTP_QUERY_FLAG_NUMBER | HTTP_QUERY_STATUS_CODE, &status, &length, nullptr));
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(ReadAll(request), std::string(20000, 'a'));
    InternetCloseHandle(request);

    // The byte count shows that the body is the target file's, not the redirect response's.
    request = Send("moved");
    length = sizeof status;
    ASSERT_TRUE(
        HttpQueryInfoA(request, HTTP_QUERY_FLAG_NUMBER | HTTP_QUERY_STATUS_CODE, &status, &length, nullptr));
    EXPECT_EQ(status, 200u); // the redirect was followed
    EXPECT_EQ(ReadAll(request).size(), 20000u);
    InternetCloseHandle(request);
}

TEST_F(HttpClientTest, HandlesAreCheckedAndProxiesComeFromTheEnvironment) {
    DWORD read = 0;
    char buffer[16];
    int notAHandle = 0;
    // A pointer to a plain int is not recognised as any handle.
    EXPECT_FALSE(InternetReadFile(&notAHandle, buffer, sizeof buffer, &read));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A connection handle is a real handle but not a request, so reading from it gives a different
    // error.
    EXPECT_FALSE(InternetReadFile(m_connect, buffer, sizeof buffer, &read));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
    // A host name containing '/' and '@' is refused before any connection is attempted.
    EXPECT_EQ(InternetConnectA(m_internet, "evil.example/x@", 80, "", "", INTERNET_SERVICE_HTTP, 0, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_URL));

    // The proxy points at a free loopback port where nothing listens, so sending through it cannot
    // connect. Setting no_proxy for the server's address then lets the same request handle send
    // directly. The proxy variables are therefore read when a request is sent.
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(FreeLoopbackPort())).c_str(), 1);
    LPCSTR accept[] = {"*/*", nullptr};
    HINTERNET request = HttpOpenRequestA(m_connect, nullptr, "update/a.bin", nullptr, nullptr, accept, 0, 0);
    EXPECT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
    setenv("no_proxy", "127.0.0.1", 1);
    EXPECT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    unsetenv("http_proxy");
    unsetenv("no_proxy");
    InternetCloseHandle(request);
}

TEST(FtpClientTest, ActiveBinaryTransfersOnTheLoggedInConnection) {
    std::string root = MakeTempDir("ftp-root");
    // Every byte value, and line ends a text-mode transfer would change.
    std::string data = "line\r\nbare\nend\r";
    for (int i = 0; i < 256; ++i)
        data += static_cast<char>(i);
    // The data holds CRLF, a bare LF, a trailing CR and every byte value: 6 + 5 + 4 + 256 = 271
    // bytes.
    WriteFileAt(root + "/a.bin", data, kJan31);
    FtpServer server;
    std::string error;
    ASSERT_TRUE(server.Start(root, "upd", "pw", &error, true)) << error;
    HINTERNET internet = InternetOpenA("Quorilan_Update", 0, nullptr, nullptr, 0);
    HINTERNET connect = InternetConnectA(internet, "127.0.0.1", static_cast<INTERNET_PORT>(server.Port()),
                                         "upd", "pw", INTERNET_SERVICE_FTP, 0, 0);
    ASSERT_NE(connect, nullptr);
    WIN32_FIND_DATAA found;
    HINTERNET find = FtpFindFirstFileA(connect, "a.bin", &found, 0, 0);
    ASSERT_NE(find, nullptr);
    // The listing must report all 271 bytes.
    EXPECT_EQ(found.nFileSizeLow, data.size());
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(&found.ftLastWriteTime, &st));
    EXPECT_EQ(st.wHour, 5); // the listing's digits (pyftpdlib lists UTC)
    EXPECT_STREQ(found.cFileName, "a.bin");
    InternetCloseHandle(find);
    HINTERNET file =
        FtpOpenFileA(connect, "a.bin", GENERIC_READ, INTERNET_FLAG_RELOAD | FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_NE(file, nullptr);
    char buffer[8192];
    DWORD read = 0;
    std::string got;
    while (InternetReadFile(file, buffer, sizeof buffer, &read) && read > 0)
        got.append(buffer, read);
    // The loop must have ended on a zero-byte read, the end of the file.
    EXPECT_EQ(read, 0u);
    ASSERT_EQ(got.size(), 271u);
    EXPECT_EQ(got, data);
    InternetCloseHandle(file);
    InternetCloseHandle(connect);
    InternetCloseHandle(internet);
    std::string log = ReadFile(server.LogPath());
    EXPECT_NE(log.find("<- EPRT |1|127.0.0.1|"), std::string::npos) << log;
    EXPECT_EQ(log.find("<- PASV"), std::string::npos);
    EXPECT_EQ(log.find("<- EPSV"), std::string::npos);
    EXPECT_NE(log.find("<- TYPE I"), std::string::npos);
    // One login for the whole session.
    EXPECT_EQ(log.find("<- USER", log.find("<- USER") + 1), std::string::npos);
}

TEST(InternetTime, SystemTimeAndFileTimeConvert) {
    // Fields are in the order year, month, day of week, day, hour, minute, second, millisecond.
    SYSTEMTIME epoch = {1970, 1, 4, 1, 0, 0, 0, 0};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&epoch, &ft));
    // Joins the two 32-bit halves into the 64-bit count of 100 ns ticks and compares it with the
    // known value for this moment.
    EXPECT_EQ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, 116444736000000000ull);
    // A leap day with milliseconds must survive the round trip through FILETIME.
    SYSTEMTIME leap = {2024, 2, 0, 29, 23, 59, 58, 250};
    ASSERT_TRUE(SystemTimeToFileTime(&leap, &ft));
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wSecond, 58);
    EXPECT_EQ(back.wMilliseconds, 250);
    // These are rejected: the 29th of February in a non-leap year, month 13, a year before
    // FILETIME's range, and hour 24. Each must fail with ERROR_INVALID_PARAMETER.
    for (SYSTEMTIME bad : {SYSTEMTIME{2023, 2, 0, 29, 0, 0, 0, 0}, SYSTEMTIME{2023, 13, 0, 1, 0, 0, 0, 0},
                           SYSTEMTIME{1600, 1, 0, 1, 0, 0, 0, 0}, SYSTEMTIME{2023, 1, 0, 1, 24, 0, 0, 0}}) {
        EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

} // namespace
