// The downloader against a real nginx and a real pyftpdlib on loopback ports.
#include "platform/base/Path.h"
#include "tests/support/TestEnv.h"
#include "tests/updater/engine/EngineFixture.h"
#include "tests/updater/engine/UpdateServers.h"
#include "updater/engine/NetDownLoader.h"

#include <filesystem>
#include <memory>
#include <thread>

namespace qvpn::test {
namespace {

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

std::string Binary(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    data.replace(0, 4, "\r\n\r\n"); // would not survive a text-mode transfer
    return data;
}

class HttpDownLoaderTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_root = MakeTempDir("www");
        WriteFileAt(m_root + "/update/a.bin", Binary(100000), kJan31);
        WriteFileAt(m_root + "/update/empty.bin", "", kJan31);
        WriteFileAt(m_root + "/nolen/b.txt", "no length here", kJan31);
        std::string error;
        ASSERT_TRUE(m_server.Start(m_root, &error)) << error;
        m_loader = std::make_unique<CNetDownLoader>("Quorilan_Update"); // logs into the working folder
        m_loader->SetOwner(&m_owner);
        ASSERT_TRUE(m_loader->SetLoginInfo("127.0.0.1", 3, m_server.Port(), "", ""));
        ASSERT_TRUE(m_loader->Connect());
    }
    std::string m_root;
    NginxServer m_server;
    RecordingOwner m_owner;
    std::unique_ptr<CNetDownLoader> m_loader;
};

TEST_F(HttpDownLoaderTest, SizeTimeAndDownloadReuseTheOpenRequest) {
    setenv("TZ", "Asia/Seoul", 1);
    tzset();
    DWORD size = 0;
    __time64_t time = 0;
    ASSERT_TRUE(m_loader->GetRemoteFileTime("update/a.bin", time));
    EXPECT_EQ(time, kJan31);
    ASSERT_TRUE(m_loader->GetRemoteFileSize("update/a.bin", size));
    EXPECT_EQ(size, 100000u);
    ASSERT_TRUE(m_loader->DownloadFile("update/a.bin", "mods\\sub\\a.bin", static_cast<int>(size)));
    EXPECT_EQ(ReadFile(Work("mods/sub/a.bin")), Binary(100000));
    EXPECT_FALSE(std::filesystem::exists(Work("mods/sub/a.bin.~download")));
    EXPECT_EQ(m_owner.bar.m_nUpper, 100000);
    ASSERT_FALSE(m_owner.bar.positions.empty());
    EXPECT_EQ(m_owner.bar.positions.back(), 100000);
    EXPECT_EQ(m_owner.bar.positions.front(), 8192);
    // Read to its end: the same name again needs a fresh request.
    ASSERT_TRUE(m_loader->DownloadFile("update/a.bin", "again.bin", 0));
    EXPECT_EQ(ReadFile(Work("again.bin")), Binary(100000));
    unsetenv("TZ");
    tzset();
    std::string log = DownLoaderLog();
    EXPECT_NE(log.find("|\tGetRemoteFileTime(update/a.bin) : HttpQueryInfo date = 2010-01-31 05:00:00\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("|\tGetRemoteFileTime(update/a.bin) : Converted DateTime = 2010-01-31 14:00:00\n"),
              std::string::npos);
    EXPECT_NE(log.find("|\tGetRemoteFileSize(update/a.bin) : HttpQueryInfo : size =100000\n"),
              std::string::npos);
    EXPECT_NE(
        log.find("|\tDownloadFile(update/a.bin->mods\\sub\\a.bin) : Local File open OK : mods\\sub\\a.bin\n"),
        std::string::npos);
    EXPECT_NE(
        log.find("|\tDownloadFile(update/a.bin->mods\\sub\\a.bin) : Download complete : update/a.bin -> "
                 "mods\\sub\\a.bin\n"),
        std::string::npos);
    size_t sends = 0;
    for (size_t at = log.find("HttpSendRequest(update/a.bin) OK..."); at != std::string::npos;
         at = log.find("HttpSendRequest(update/a.bin) OK...", at + 1))
        ++sends;
    EXPECT_EQ(sends, 2u);
    EXPECT_EQ(log.find("InternetReadFile["), std::string::npos);
    // nginx saw the request the way the updater makes it, over one kept-alive connection.
}

TEST_F(HttpDownLoaderTest, NoContentLengthFailsTheSizeButNotPlainDownload) {
    DWORD size = 7;
    EXPECT_FALSE(m_loader->GetRemoteFileSize("nolen/b.txt", size));
    EXPECT_NE(DownLoaderLog().find("|\tERROR : Function(HttpQueryInfo) failed , EC=12150 ,  \n"),
              std::string::npos);
    EXPECT_TRUE(m_loader->DownloadFile("nolen/b.txt", "b.txt", 0));
    EXPECT_EQ(ReadFile(Work("b.txt")), "no length here");
}

TEST_F(HttpDownLoaderTest, NotFoundBodyIsTheFileAndEmptyFileMakesNoProgress) {
    ASSERT_TRUE(m_loader->DownloadFile("update/none.bin", "none.bin", 0));
    EXPECT_NE(ReadFile(Work("none.bin")).find("404 Not Found"), std::string::npos);
    DWORD size = 9;
    ASSERT_TRUE(m_loader->GetRemoteFileSize("update/empty.bin", size));
    EXPECT_EQ(size, 0u);
    m_owner.bar.positions.clear();
    ASSERT_TRUE(m_loader->DownloadFile("update/empty.bin", "empty.bin", 0));
    EXPECT_TRUE(std::filesystem::exists(Work("empty.bin")));
    EXPECT_EQ(std::filesystem::file_size(Work("empty.bin")), 0u);
    EXPECT_TRUE(m_owner.bar.positions.empty());
}

TEST_F(HttpDownLoaderTest, RefusedFileKeepsTheOldOneAndServerDownReportsTheCode) {
    WriteFile(Work("a.bin"), "old");
    m_owner.accept = false;
    EXPECT_FALSE(m_loader->DownloadFile("update/a.bin", "a.bin", 0));
    EXPECT_EQ(ReadFile(Work("a.bin")), "old");
    EXPECT_FALSE(std::filesystem::exists(Work("a.bin.~download")));
    m_server.Stop();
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
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        m_server.Process().Kill();
    });
    DWORD size = 0;
    ASSERT_TRUE(m_loader->GetRemoteFileSize("slow/big.bin", size));
    EXPECT_FALSE(m_loader->DownloadFile("slow/big.bin", "big.bin", static_cast<int>(size)));
    stopper.join();
    EXPECT_EQ(ReadFile(Work("big.bin")), "old module");
    EXPECT_FALSE(std::filesystem::exists(Work("big.bin.~download")));
    EXPECT_NE(DownLoaderLog().find("|\tERROR : Function(InternetReadFile) failed , EC=12030 ,  \n"),
              std::string::npos)
        << DownLoaderLog();
}

TEST(DownLoaderLogin, PortsDefaultByProtocol) {
    CNetDownLoader loader("Quorilan_Update");
    ASSERT_TRUE(loader.SetLoginInfo("h", 1, 0, "", ""));
    EXPECT_EQ(loader.Port(), 21);
    ASSERT_TRUE(loader.SetLoginInfo("h", 3, 0, "", ""));
    EXPECT_EQ(loader.Port(), 80);
    ASSERT_TRUE(loader.SetLoginInfo("h", 1, 8021, "", ""));
    EXPECT_EQ(loader.Port(), 8021);
    ASSERT_TRUE(loader.SetLoginInfo("h", 3, 0x10000 + 8080, "", ""));
    EXPECT_EQ(loader.Port(), 8080);
    EXPECT_FALSE(loader.SetLoginInfo("x", 2, 0, "", ""));
    EXPECT_EQ(loader.Protocol(), 3);
}

class FtpDownLoaderTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_root = MakeTempDir("ftp-root");
        // The listing's digits are 10:00; pyftpdlib lists times in UTC.
        WriteFileAt(m_root + "/update/a.bin", Binary(70000), kTenOClock);
        std::string error;
        ASSERT_TRUE(m_server.Start(m_root, "upd", "pw 1", &error)) << error;
        m_loader = std::make_unique<CNetDownLoader>("Quorilan_Update"); // logs into the working folder
        m_loader->SetOwner(&m_owner);
    }
    static constexpr long long kTenOClock = 1264932000; // 2010-01-31 10:00:00 UTC
    std::string m_root;
    FtpServer m_server;
    RecordingOwner m_owner;
    std::unique_ptr<CNetDownLoader> m_loader;
};

TEST_F(FtpDownLoaderTest, LogsInAtConnectAndReadsSizeTimeAndBinaryFile) {
    setenv("TZ", "Asia/Seoul", 1);
    tzset();
    ASSERT_TRUE(m_loader->SetLoginInfo("127.0.0.1", 1, m_server.Port(), "upd", "pw 1"));
    ASSERT_TRUE(m_loader->Connect());
    DWORD size = 0;
    __time64_t time = 0;
    ASSERT_TRUE(m_loader->GetRemoteFileSize("update/a.bin", size));
    EXPECT_EQ(size, 70000u);
    ASSERT_TRUE(m_loader->GetRemoteFileTime("update/a.bin", time));
    // 10:00 of this computer's zone (UTC+9) is 01:00 UTC.
    EXPECT_EQ(time, kTenOClock - 9 * 3600);
    ASSERT_TRUE(m_loader->DownloadFile("update/a.bin", "dir\\a.bin", static_cast<int>(size)));
    EXPECT_EQ(ReadFile(Work("dir/a.bin")), Binary(70000));
    EXPECT_EQ(m_owner.bar.positions.back(), 70000);
    ASSERT_TRUE(m_loader->DownloadFile("update/a.bin", "b.bin", 0));
    EXPECT_EQ(ReadFile(Work("b.bin")), Binary(70000));
    EXPECT_FALSE(m_loader->GetRemoteFileSize("update/none.bin", size));
    EXPECT_FALSE(m_loader->DownloadFile("update/none.bin", "none.bin", 0));
    EXPECT_FALSE(std::filesystem::exists(Work("none.bin")));
    unsetenv("TZ");
    tzset();
    std::string log = DownLoaderLog();
    EXPECT_NE(log.find("|\tInternetConnect(127.0.0.1 , " + std::to_string(m_server.Port()) +
                       ", upd, ********, 1) OK...\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("|\tGetRemoteFileSize(update/a.bin) : FtpFindFirstFile  size = 70000 \n"),
              std::string::npos);
    EXPECT_NE(
        log.find("|\tGetRemoteFileTime(update/a.bin) : FtpFindFirstFile  date = 2010-01-31 10:00:00 \n"),
        std::string::npos);
    EXPECT_NE(log.find("|\tFtpOpenFile(update/a.bin) OK...\n"), std::string::npos);
    EXPECT_NE(log.find("|\tERROR : Function(FtpFindFirstFile) failed , EC=18 ,  \n"), std::string::npos);
    EXPECT_NE(log.find("|\tERROR : Function(FtpOpenFile) failed , EC=12003 ,  \n"), std::string::npos);
    EXPECT_EQ(log.find("pw 1"), std::string::npos);
}

TEST_F(FtpDownLoaderTest, WrongLoginFailsAtConnect) {
    ASSERT_TRUE(m_loader->SetLoginInfo("127.0.0.1", 1, m_server.Port(), "upd", "wrong"));
    EXPECT_FALSE(m_loader->Connect());
    std::string log = DownLoaderLog();
    EXPECT_NE(log.find("|\tERROR : Function(InternetConnect) failed , EC=12014 ,  \n"), std::string::npos)
        << log;
    DWORD size = 0;
    EXPECT_FALSE(m_loader->GetRemoteFileSize("update/a.bin", size));
    EXPECT_NE(
        DownLoaderLog().find("|\tGetRemoteFileSize(update/a.bin) : ERROR, server does not connected..\n"),
        std::string::npos);
}

} // namespace
} // namespace qvpn::test
