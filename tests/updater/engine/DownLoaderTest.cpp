// The downloader against a real nginx and a real pyftpdlib on loopback ports.
#include "platform/base/Path.h"
#include "tests/support/FtpServer.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"
#include "tests/updater/engine/EngineFixture.h"
#include "updater/engine/NetDownLoader.h"

#include <filesystem>
#include <memory>
#include <thread>

namespace qvpn::test {
namespace {

// Records each local path whose progress starts and sizes the bar to the file. accept decides
// AcceptDownload, and no cancel is ever requested.
class RecordingOwner : public IDownloadOwner {
public:
    void BeginFileProgress(LPCSTR localPath, int size) override {
        begun.emplace_back(localPath);
        bar.SetRangeFields(0, size);
    }
    IUpdateProgressBar* FileProgressBar() override { return &bar; }
    bool AcceptDownload(LPCSTR, LPCSTR) override { return accept; }
    bool CancelRequested() const override { return false; }
    RecordingBar bar;
    std::vector<std::string> begun;
    bool accept = true;
};

// 31 January 2010, 05:00:00 UTC.
constexpr long long kJan31 = 1264914000;

// Fills bytes from the index, so every size has fixed, varied content. The leading CR LF pair
// would be changed by any line-end conversion.
std::string Binary(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    data.replace(0, 4, "\r\n\r\n"); // would not survive a text-mode transfer
    return data;
}

// The protocol numbers the downloader takes; 11 and 13 are the TLS variants, as Serve shows.
constexpr int kFtp = 1;
constexpr int kHttp = 3;
constexpr int kFtps = 11;
constexpr int kHttps = 13;

// The same update folder served over HTTP by nginx or over FTP by pyftpdlib, in the clear or over TLS
// with a certificate of the test's own authority, which SSL_CERT_FILE names.
class DownLoaderTest : public EngineTest {
protected:
    void TearDown() override {
        // Serve sets SSL_CERT_FILE for the whole process, so it is cleared before the next test.
        unsetenv("SSL_CERT_FILE");
        EngineTest::TearDown();
    }
    void Serve(int protocol) {
        // a.bin (100000 bytes), an empty file and nolen/b.txt, all stamped kJan31, are served for
        // every protocol.
        m_root = MakeTempDir("www");
        WriteFileAt(m_root + "/update/a.bin", Binary(100000), kJan31);
        WriteFileAt(m_root + "/update/empty.bin", "", kJan31);
        WriteFileAt(m_root + "/nolen/b.txt", "no length here", kJan31);
        std::string error;
        bool tls = protocol == kHttps || protocol == kFtps;
        // For TLS, a test authority and a server certificate are made, and SSL_CERT_FILE points
        // the client at that authority.
        if (tls) {
            ASSERT_TRUE(m_pki.Make(MakeTempDir("pki"), &error)) << error;
            setenv("SSL_CERT_FILE", m_pki.AuthorityFile().c_str(), 1);
        }
        if (protocol == kHttp || protocol == kHttps) {
            NginxOptions options;
            if (tls) {
                options.tlsCertificate = m_pki.Valid().certFile;
                options.tlsKey = m_pki.Valid().keyFile;
            }
            ASSERT_TRUE(m_http.Start(m_root, &error, options)) << error;
            m_port = m_http.Port();
        } else {
            if (tls)
                m_ftp.UseTls(m_pki.Valid().certFile, m_pki.Valid().keyFile);
            ASSERT_TRUE(m_ftp.Start(m_root, "upd", "pw 1", &error)) << error;
            m_port = m_ftp.Port();
        }
        // Created only after the server is up; it reads m_owner for progress and acceptance.
        m_loader = std::make_unique<CNetDownLoader>("Quorilan_Update"); // logs into the working folder
        m_loader->SetOwner(&m_owner);
    }
    bool Connect(int protocol, const char* password = "pw 1") {
        bool ftp = protocol == kFtp || protocol == kFtps;
        const char* user = ftp ? "upd" : "";
        // HTTP and HTTPS always log in with an empty user and password, whatever the caller
        // passes.
        if (!ftp)
            password = "";
        return m_loader->SetLoginInfo("127.0.0.1", protocol, m_port, user, password) && m_loader->Connect();
    }
    size_t Count(const std::string& text) const {
        std::string log = DownLoaderLog();
        size_t n = 0;
        // The search resumes one byte after each match, so overlapping matches count too.
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    std::string m_root;
    TestCertificates m_pki;
    NginxServer m_http;
    FtpServer m_ftp;
    int m_port = 0;
    RecordingOwner m_owner;
    std::unique_ptr<CNetDownLoader> m_loader;
};

struct TransferCase {
    const char* name;
    int protocol;
    // With TZ set to Seoul (UTC+9) by the fixture.
    long long time;               // what GetRemoteFileTime reports, in Seoul
    std::vector<std::string> log; // lines in the downloader's log; {port} is the server's
    std::string perDownload;      // a line each download writes once
};

class TransferTest : public DownLoaderTest, public testing::WithParamInterface<TransferCase> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The zone is set before Serve, so every time conversion in the test uses UTC+9.
        setenv("TZ", "Asia/Seoul", 1);
        tzset();
        Serve(GetParam().protocol);
    }
    void TearDown() override {
        // Restores the default zone before the base teardown.
        unsetenv("TZ");
        tzset();
        DownLoaderTest::TearDown();
    }
};

TEST_P(TransferTest, SizeTimeAndBinaryFileThroughOneConnection) {
    ASSERT_TRUE(Connect(GetParam().protocol));
    DWORD size = 0;
    __time64_t time = 0;
    ASSERT_TRUE(m_loader->GetRemoteFileTime("update/a.bin", time));
    EXPECT_EQ(time, GetParam().time);
    ASSERT_TRUE(m_loader->GetRemoteFileSize("update/a.bin", size));
    EXPECT_EQ(size, 100000u);
    // The backslash local path creates mods/sub and ends as a regular file, with no temporary file
    // left.
    ASSERT_TRUE(m_loader->DownloadFile("update/a.bin", "mods\\sub\\a.bin", static_cast<int>(size)));
    EXPECT_EQ(ReadFile(Work("mods/sub/a.bin")), Binary(100000));
    EXPECT_FALSE(std::filesystem::exists(Work("mods/sub/a.bin.~download")));
    // The upper bound comes from BeginFileProgress. A first position of 8192 shows progress moves
    // in 8192-byte reads, ending at the full size.
    EXPECT_EQ(m_owner.bar.m_nUpper, 100000);
    ASSERT_FALSE(m_owner.bar.positions.empty());
    EXPECT_EQ(m_owner.bar.positions.front(), 8192);
    EXPECT_EQ(m_owner.bar.positions.back(), 100000);
    // Read to its end: the same name again needs a fresh transfer.
    ASSERT_TRUE(m_loader->DownloadFile("update/a.bin", "again.bin", 0));
    EXPECT_EQ(ReadFile(Work("again.bin")), Binary(100000));

    std::string log = DownLoaderLog();
    for (std::string line : GetParam().log) {
        size_t at = line.find("{port}");
        if (at != std::string::npos)
            line.replace(at, 6, std::to_string(m_port));
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nnot in\n" << log;
    }
    // The per-download line appears exactly twice, once for each DownloadFile call.
    EXPECT_EQ(Count(GetParam().perDownload), 2u) << log;
    EXPECT_EQ(log.find("InternetReadFile["), std::string::npos);
}

// The first download's lines, written the same way for every protocol.
const std::vector<std::string> kDownloadLines = {
    "|\tDownloadFile(update/a.bin->mods\\sub\\a.bin) : Local File open OK : mods\\sub\\a.bin\n",
    "|\tDownloadFile(update/a.bin->mods\\sub\\a.bin) : Download complete : update/a.bin -> "
    "mods\\sub\\a.bin\n"};

std::vector<std::string> With(std::vector<std::string> lines) {
    lines.insert(lines.end(), kDownloadLines.begin(), kDownloadLines.end());
    return lines;
}

// Over HTTP, the Last-Modified time 05:00 UTC is converted to 14:00 in Seoul, so the returned time
// is kJan31. Over FTP, the listed digits are taken as local time, so the result is nine hours
// earlier.
INSTANTIATE_TEST_SUITE_P(
    Servers, TransferTest,
    testing::Values(
        TransferCase{"Http", kHttp,
                     kJan31, // Last-Modified is UTC
                     With({"|\tGetRemoteFileTime(update/a.bin) : HttpQueryInfo date = 2010-01-31 05:00:00\n",
                           "|\tGetRemoteFileTime(update/a.bin) : Converted DateTime = 2010-01-31 14:00:00\n",
                           "|\tGetRemoteFileSize(update/a.bin) : HttpQueryInfo : size =100000\n"}),
                     "HttpSendRequest(update/a.bin) OK..."},
        // pyftpdlib lists the UTC digits, which the updater reads as this computer's (UTC+9) time.
        TransferCase{
            "Ftp", kFtp, kJan31 - 9 * 3600,
            With({"|\tInternetConnect(127.0.0.1 , {port}, upd, ********, 1) OK...\n",
                  "|\tGetRemoteFileSize(update/a.bin) : FtpFindFirstFile  size = 100000 \n",
                  "|\tGetRemoteFileTime(update/a.bin) : FtpFindFirstFile  date = 2010-01-31 05:00:00 \n"}),
            "|\tFtpOpenFile(update/a.bin) OK...\n"},
        // Over TLS the same files, times and lines; the log shows the protocol as 13 or 11.
        TransferCase{"Https", kHttps, kJan31,
                     With({"|\tInternetConnect(127.0.0.1 , {port}, , , 13) OK...\n",
                           "|\tGetRemoteFileTime(update/a.bin) : HttpQueryInfo date = 2010-01-31 05:00:00\n",
                           "|\tGetRemoteFileSize(update/a.bin) : HttpQueryInfo : size =100000\n"}),
                     "HttpSendRequest(update/a.bin) OK..."},
        TransferCase{
            "Ftps", kFtps, kJan31 - 9 * 3600,
            With({"|\tInternetConnect(127.0.0.1 , {port}, upd, ********, 11) OK...\n",
                  "|\tGetRemoteFileSize(update/a.bin) : FtpFindFirstFile  size = 100000 \n",
                  "|\tGetRemoteFileTime(update/a.bin) : FtpFindFirstFile  date = 2010-01-31 05:00:00 \n"}),
            "|\tFtpOpenFile(update/a.bin) OK...\n"}),
    [](const testing::TestParamInfo<TransferCase>& info) { return std::string(info.param.name); });

class HttpDownLoaderTest : public DownLoaderTest {
protected:
    // Served and connected once per test, so each test starts on an open HTTP connection.
    void SetUp() override {
        EngineTest::SetUp();
        Serve(kHttp);
        ASSERT_TRUE(Connect(kHttp));
    }
};

TEST_F(DownLoaderTest, HttpsFollowsRedirectsOnlyWithinTls) {
    Serve(kHttps);
    ASSERT_TRUE(Connect(kHttps));
    // A redirect that stays within TLS is followed, and it delivers a.bin's content.
    ASSERT_TRUE(m_loader->DownloadFile("moved", "moved.bin", 0));
    EXPECT_EQ(ReadFile(Work("moved.bin")), Binary(100000));
    // Followed into the clear, the same port would answer with a page that became the file.
    EXPECT_FALSE(m_loader->DownloadFile("tohttp", "clear.bin", 0));
    // Nothing is written under the local name.
    EXPECT_FALSE(std::filesystem::exists(Work("clear.bin")));
    EXPECT_NE(DownLoaderLog().find("|\tERROR : Function(HttpSendRequest) failed , EC=12005 ,  \n"),
              std::string::npos)
        << DownLoaderLog();
}

TEST_F(HttpDownLoaderTest, OneKeptAliveConnectionCarriesTheRequests) {
    ASSERT_TRUE(m_loader->DownloadFile("update/a.bin", "a.bin", 0));
    ASSERT_TRUE(m_loader->DownloadFile("update/a.bin", "b.bin", 0));
    std::string access = m_http.AccessLog();
    size_t first = access.find('\n');
    ASSERT_NE(first, std::string::npos) << access;
    // The last '|' field of the access log's first line and of its last line are compared; the
    // same value means both requests came over one connection. rfind from size-2 skips the
    // trailing newline.
    std::string serial = access.substr(access.rfind('|', first) + 1, first - access.rfind('|', first) - 1);
    EXPECT_EQ(access.substr(access.rfind('|', access.size() - 2) + 1), serial + "\n") << access;
}

TEST_F(HttpDownLoaderTest, NoContentLengthFailsTheSizeButNotPlainDownload) {
    // The preset 7 shows the call failed; it is not a size read as 7.
    DWORD size = 7;
    EXPECT_FALSE(m_loader->GetRemoteFileSize("nolen/b.txt", size));
    EXPECT_NE(DownLoaderLog().find("|\tERROR : Function(HttpQueryInfo) failed , EC=12150 ,  \n"),
              std::string::npos);
    EXPECT_TRUE(m_loader->DownloadFile("nolen/b.txt", "b.txt", 0));
    EXPECT_EQ(ReadFile(Work("b.txt")), "no length here");
}

TEST_F(HttpDownLoaderTest, NotFoundBodyIsTheFileAndEmptyFileMakesNoProgress) {
    ASSERT_TRUE(m_loader->DownloadFile("update/none.bin", "none.bin", 0));
    // The downloader keeps the 404 page as the file's content.
    EXPECT_NE(ReadFile(Work("none.bin")).find("404 Not Found"), std::string::npos);
    DWORD size = 9;
    ASSERT_TRUE(m_loader->GetRemoteFileSize("update/empty.bin", size));
    EXPECT_EQ(size, 0u);
    // Clears the positions from the earlier download, so only the empty file's progress is
    // checked.
    m_owner.bar.positions.clear();
    ASSERT_TRUE(m_loader->DownloadFile("update/empty.bin", "empty.bin", 0));
    EXPECT_TRUE(std::filesystem::exists(Work("empty.bin")));
    EXPECT_EQ(std::filesystem::file_size(Work("empty.bin")), 0u);
    // An empty body gives no read, so no progress position is recorded.
    EXPECT_TRUE(m_owner.bar.positions.empty());
}

TEST_F(HttpDownLoaderTest, RefusedFileKeepsTheOldOneAndServerDownReportsTheCode) {
    WriteFile(Work("a.bin"), "old");
    // The owner refuses the downloaded file: the old one stays and the temporary file is removed.
    m_owner.accept = false;
    EXPECT_FALSE(m_loader->DownloadFile("update/a.bin", "a.bin", 0));
    EXPECT_EQ(ReadFile(Work("a.bin")), "old");
    EXPECT_FALSE(std::filesystem::exists(Work("a.bin.~download")));
    // With the server stopped, the request fails and the log records a chain of three errors.
    m_http.Stop();
    EXPECT_FALSE(m_loader->DownloadFile("update/empty.bin", "e.bin", 0));
    std::string log = DownLoaderLog();
    EXPECT_NE(log.find("|\tERROR : Function(HttpSendRequest) failed , EC=12029 ,  \n"), std::string::npos)
        << log;
    EXPECT_NE(
        log.find("|\t_IsRemoteFileOpened : ERROR, could not open remote file handle : update/empty.bin\n"),
        std::string::npos);
    EXPECT_NE(log.find("|\tDownloadFile(update/empty.bin->e.bin) : ERROR, remote file could not opened..\n"),
              std::string::npos);
}

TEST_F(HttpDownLoaderTest, ServerStoppingMidFileKeepsTheOldFile) {
    WriteFileAt(m_root + "/slow/big.bin", Binary(2 * 1024 * 1024), kJan31);
    WriteFile(Work("big.bin"), "old module");
    // The server dies once the first bytes are in the temporary file.
    std::thread stopper([this] {
        if (WaitForSize(Work("big.bin.~download"), 1))
            m_http.Kill();
    });
    DWORD size = 0;
    ASSERT_TRUE(m_loader->GetRemoteFileSize("slow/big.bin", size));
    EXPECT_FALSE(m_loader->DownloadFile("slow/big.bin", "big.bin", static_cast<int>(size)));
    // Joined before the checks, so the kill has already happened.
    stopper.join();
    EXPECT_EQ(ReadFile(Work("big.bin")), "old module");
    EXPECT_FALSE(std::filesystem::exists(Work("big.bin.~download")));
    EXPECT_NE(DownLoaderLog().find("|\tERROR : Function(InternetReadFile) failed , EC=12030 ,  \n"),
              std::string::npos)
        << DownLoaderLog();
}

TEST(DownLoaderLogin, PortsDefaultByProtocol) {
    CNetDownLoader loader("Quorilan_Update");
    // When the port is 0, a protocol default is used: 443 for 13, 21 for 11 and 1, 80 for 3. An
    // explicit port is kept, and 0x10000+8080 comes out as 8080, so only the low 16 bits count.
    ASSERT_TRUE(loader.SetLoginInfo("h", 13, 0, "", ""));
    EXPECT_EQ(loader.Port(), 443);
    ASSERT_TRUE(loader.SetLoginInfo("h", 11, 0, "", ""));
    EXPECT_EQ(loader.Port(), 21);
    ASSERT_TRUE(loader.SetLoginInfo("h", 13, 8443, "", ""));
    EXPECT_EQ(loader.Port(), 8443);
    ASSERT_TRUE(loader.SetLoginInfo("h", 1, 0, "", ""));
    EXPECT_EQ(loader.Port(), 21);
    ASSERT_TRUE(loader.SetLoginInfo("h", 3, 0, "", ""));
    EXPECT_EQ(loader.Port(), 80);
    ASSERT_TRUE(loader.SetLoginInfo("h", 1, 8021, "", ""));
    EXPECT_EQ(loader.Port(), 8021);
    ASSERT_TRUE(loader.SetLoginInfo("h", 3, 0x10000 + 8080, "", ""));
    EXPECT_EQ(loader.Port(), 8080);
    // Protocol 2 is rejected, and the protocol from the last call that succeeded (3) stays.
    EXPECT_FALSE(loader.SetLoginInfo("x", 2, 0, "", ""));
    EXPECT_EQ(loader.Protocol(), 3);
}

class FtpDownLoaderTest : public DownLoaderTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Serve(kFtp);
    }
};

TEST_F(FtpDownLoaderTest, MissingFileFailsAndThePasswordStaysOutOfTheLog) {
    ASSERT_TRUE(Connect(kFtp));
    DWORD size = 0;
    EXPECT_FALSE(m_loader->GetRemoteFileSize("update/none.bin", size));
    // The missing file fails both the size query and the download, and no local file is created.
    EXPECT_FALSE(m_loader->DownloadFile("update/none.bin", "none.bin", 0));
    EXPECT_FALSE(std::filesystem::exists(Work("none.bin")));
    std::string log = DownLoaderLog();
    EXPECT_NE(log.find("|\tERROR : Function(FtpFindFirstFile) failed , EC=18 ,  \n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("|\tERROR : Function(FtpOpenFile) failed , EC=12003 ,  \n"), std::string::npos);
    EXPECT_NE(log.find(", upd, ********, 1) OK..."), std::string::npos);
    // Only the masked form appears; the real password never does.
    EXPECT_EQ(log.find("pw 1"), std::string::npos);
}

TEST_F(FtpDownLoaderTest, WrongLoginFailsAtConnect) {
    // A wrong password fails Connect itself.
    EXPECT_FALSE(Connect(kFtp, "wrong"));
    std::string log = DownLoaderLog();
    EXPECT_NE(log.find("|\tERROR : Function(InternetConnect) failed , EC=12014 ,  \n"), std::string::npos)
        << log;
    DWORD size = 0;
    // Later calls report that there is no connection instead of trying again.
    EXPECT_FALSE(m_loader->GetRemoteFileSize("update/a.bin", size));
    EXPECT_NE(
        DownLoaderLog().find("|\tGetRemoteFileSize(update/a.bin) : ERROR, server does not connected..\n"),
        std::string::npos);
}

} // namespace
} // namespace qvpn::test
