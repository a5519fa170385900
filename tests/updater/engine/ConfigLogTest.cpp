// The INI file, its defaults and the log line format of the updater.
#include "platform/base/Profile.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestEnv.h"
#include "tests/updater/engine/EngineFixture.h"
#include "updater/engine/AULMgr.h"

#include <regex>

namespace qvpn::test {
namespace {

class ConfigTest : public EngineTest {};

// The protocol number and port that LoadConfig stores; a port of 0 means the INI gave none or gave
// a non-number.
struct ProtocolCase {
    const char* name;
    const char* lines; // the [SERVER] lines besides the address
    int protocol;
    int port;
};

class ProtocolMapping : public EngineTest, public testing::WithParamInterface<ProtocolCase> {};

TEST_P(ProtocolMapping, MapsProtocolAndPort) {
    const ProtocolCase& c = GetParam();
    // The address is fixed, so only the case's Protocol and Port lines differ.
    WriteFile(Work("Dawnrig_Update.ini"), std::string("[SERVER]\nRemote Address=h\n") + c.lines);
    {
        CAULMgr manager(TestSignature(), "Quorilan_Update");
        // An empty name makes LoadConfig read Dawnrig_Update.ini in the working folder.
        ASSERT_TRUE(manager.LoadConfig(""));
        EXPECT_EQ(manager.m_nProtocol, c.protocol);
        EXPECT_EQ(manager.m_nRemotePort, c.port);
    }
    // Read after the manager's scope, once it has finished writing.
    std::string log = ManagerLog();
    EXPECT_NE(log.find("LoadConfig : [SERVER] Protocol(1=FTP,3=HTTP) = " + std::to_string(c.protocol) + "\n"),
              std::string::npos);
    EXPECT_NE(log.find("LoadConfig : [SERVER] Remote Port            = " + std::to_string(c.port) + "\n"),
              std::string::npos);
}

// A missing Protocol means FTP (1), but an empty or unknown one means HTTP (3). Values match
// without regard to case, quotes or surrounding blanks, and key names match without regard to
// case. Only an exact "HTTPS" gives 13 and "FTPS" gives 11.
INSTANTIATE_TEST_SUITE_P(
    Ini, ProtocolMapping,
    testing::Values(ProtocolCase{"missing", "", 1, 0}, ProtocolCase{"ftpLower", "Protocol=ftp\n", 1, 0},
                    ProtocolCase{"ftpMixed", "protocol = \"Ftp\"\nREMOTE PORT=8021\n", 1, 8021},
                    ProtocolCase{"http", "Protocol=HTTP\nRemote Port=8080\n", 3, 8080},
                    ProtocolCase{"httpLower", "Protocol=http\n", 3, 0},
                    ProtocolCase{"other", "Protocol=xyz\n", 3, 0},
                    ProtocolCase{"empty", "Protocol=\nRemote Port=abc\n", 3, 0},
                    ProtocolCase{"https", "Protocol=HTTPS\n", 13, 0},
                    ProtocolCase{"httpsMixed", "Protocol=\"Https\"\nRemote Port=8443\n", 13, 8443},
                    ProtocolCase{"ftpsLower", "Protocol=ftps\n", 11, 0},
                    ProtocolCase{"ftpsPadded", "Protocol = FTPS \nRemote Port=990\n", 11, 990},
                    ProtocolCase{"notQuiteHttps", "Protocol=HTTPS2\n", 3, 0}),
    [](const testing::TestParamInfo<ProtocolCase>& info) { return info.param.name; });

TEST_F(ConfigTest, WritesNineLinesInOrderWithMaskedPassword) {
    WriteFile(Work("my.ini"),
              "; settings\n[server]\nRemote Address = upd.example\nProtocol=HTTP\n"
              "Login Name=kim\nLogin Password=\"s3cr3t pw\"\nRemote Version File=ver/Ver.txt\n"
              "[LOCAL]\nLocal Version File=Ver.txt\nDefault Exec File=Quorilan VPN\n");
    {
        CAULMgr manager(TestSignature(), "Quorilan_Update");
        ASSERT_TRUE(manager.LoadConfig("my.ini"));
        EXPECT_EQ(manager.m_strLoginPassword, "s3cr3t pw");
    }
    std::string log = ManagerLog();
    const char* expected[] = {"LoadConfig : Config File  = my.ini",
                              "LoadConfig : [SERVER] Remote Address         = upd.example",
                              "LoadConfig : [SERVER] Protocol(1=FTP,3=HTTP) = 3",
                              "LoadConfig : [SERVER] Remote Port            = 0",
                              "LoadConfig : [SERVER] Login Name             = kim",
                              "LoadConfig : [SERVER] Login PW               = ********",
                              "LoadConfig : [SERVER] Version File           = ver/Ver.txt",
                              "LoadConfig : [LOCAL] Version File            = Ver.txt",
                              "LoadConfig : [LOCAL]  Default Exec Filee     = Quorilan VPN"};
    // A line is a month-day time stamp with milliseconds, level 3, the class name, a tab and the
    // message; group 1 captures the message.
    std::regex line(R"(^\d\d-\d\d \d\d:\d\d:\d\d:\d\d\d \|  3 \|  CAULMgr \|\t(.*)$)");
    std::vector<std::string> texts;
    size_t start = 0;
    // Splits the log at each '\n', and every line must match, so no line of another level or class
    // may appear.
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        std::string one = log.substr(start, end - start);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(one, m, line)) << one;
        texts.push_back(m[1]);
        start = end + 1;
    }
    // Exactly nine lines, compared word for word, including their spacing.
    ASSERT_EQ(texts.size(), 9u);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(texts[i], expected[i]);
    // Only the masked form of the password may reach the log.
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos);
}

TEST_F(ConfigTest, NoPasswordShowsNothingAfterTheEqualsSign) {
    WriteFile(Work("Dawnrig_Update.ini"), "[SERVER]\nLogin Name=kim\n");
    {
        CAULMgr manager(TestSignature(), "Quorilan_Update");
        ASSERT_TRUE(manager.LoadConfig(""));
    }
    // With no password, the masked field stays empty.
    EXPECT_NE(ManagerLog().find("Login PW               = \n"), std::string::npos);
    // The default file is named with a ".\" prefix.
    EXPECT_NE(ManagerLog().find("Config File  = .\\Dawnrig_Update.ini\n"), std::string::npos);
}

TEST_F(ConfigTest, MissingGivenFileFailsWithoutFallingBackToTheDefault) {
    WriteFile(Work("Dawnrig_Update.ini"), "[SERVER]\nRemote Address=h\n");
    {
        CAULMgr manager(TestSignature(), "Quorilan_Update");
        // The default file exists and would load, but a named file that is missing fails: the step
        // stays 1 and the address stays empty.
        EXPECT_FALSE(manager.LoadConfig("none.ini"));
        EXPECT_EQ(manager.GetStep(), 1);
        EXPECT_TRUE(manager.m_strRemoteAddress.IsEmpty());
    }
    std::string log = ManagerLog();
    EXPECT_NE(
        log.find(" |  1 |  CAULMgr |\tERROR : 설정 파일을 읽을수 없습니다.-none.ini \n해당 파일이 올바른 "
                 "경로에 있는지 확인하시기 바랍니다.\n"),
        std::string::npos)
        << log;
}

TEST_F(ConfigTest, LogsAreCreatedEmptyAndDetailLinesNeverWritten) {
    WriteFile(Work("Quorilan_Update.log"), "old run\n");
    WriteFile(Work("NetDownLoader.log"), "old run\n");
    {
        // Constructing the manager truncates both logs, so the "old run" text is gone at once.
        CAULMgr manager(TestSignature(), "Quorilan_Update");
        EXPECT_EQ(ManagerLog(), "");
        EXPECT_EQ(DownLoaderLog(), "");
        std::vector<CString> fields;
        // The empty field between the two bars is not counted, giving 2.
        EXPECT_EQ(manager.SplitList("a.dll || x/a.dll", fields), 2);
        manager.WriteLog(4, "detail %d", 1);
        manager.WriteLog(3, nullptr);
        // A 20000-byte message tests how the message is cut.
        manager.WriteLog(2, "%s", std::string(20000, 'x').c_str());
    }
    std::string log = ManagerLog();
    EXPECT_EQ(log.find("SplitList"), std::string::npos);
    EXPECT_EQ(log.find("detail"), std::string::npos);
    // The message is cut at 10,239 bytes.
    EXPECT_NE(log.find("|\t" + std::string(10239, 'x') + "\n"), std::string::npos);
}

// Section and key names match without regard to case. The surrounding quotes are stripped, but the
// blanks inside them are kept (9 characters). A long value is cut to the buffer size minus one
// (511). A missing key yields the default and its length (4). The integer reader returns the
// default for a missing key and 0 for a non-number.
TEST_F(ConfigTest, ProfileReaderCutsAtTheBufferAndConvertsUtf8) {
    WriteFile(Work("p.ini"),
              "[A]\nkey = '  quoted '\nk2=\xEC\x84\xA4\xEC\xA0\x95\nlong=" + std::string(600, 'y') + "\n");
    char buffer[512];
    EXPECT_EQ(GetPrivateProfileStringA("a", "KEY", "d", buffer, sizeof buffer, "p.ini"), 9u);
    EXPECT_STREQ(buffer, "  quoted ");
    GetPrivateProfileStringA("A", "k2", "", buffer, sizeof buffer, "p.ini");
    EXPECT_EQ(std::string(buffer), Cp("설정"));
    EXPECT_EQ(GetPrivateProfileStringA("A", "long", "", buffer, sizeof buffer, "p.ini"), 511u);
    EXPECT_EQ(GetPrivateProfileStringA("A", "none", "dflt", buffer, sizeof buffer, "p.ini"), 4u);
    EXPECT_EQ(GetPrivateProfileIntA("A", "none", 7, "p.ini"), 7u);
    EXPECT_EQ(GetPrivateProfileIntA("A", "key", 7, "p.ini"), 0u);
}

TEST_F(ConfigTest, ConnectionRefusedLinesMaskThePassword) {
    // Nothing listens on this free loopback port, so the FTP connection is refused.
    int port = FreeLoopbackPort();
    WriteFile(Work("Dawnrig_Update.ini"),
              "[SERVER]\nRemote Address=127.0.0.1\nProtocol=FTP\nRemote Port=" + std::to_string(port) +
                  "\nLogin Name=kim\nLogin Password=topsecret\n");
    {
        CAULMgr manager(TestSignature(), "Quorilan_Update");
        ASSERT_TRUE(manager.LoadConfig(""));
        EXPECT_FALSE(manager.ConnectServer());
    }
    std::string log = ManagerLog();
    // The line shows the address, the protocol 1, the port and the login name, with the password
    // masked.
    EXPECT_NE(
        log.find("|\tConnectServer(127.0.0.1, 1,  " + std::to_string(port) + ", kim, ********) : ERROR\n"),
        std::string::npos)
        << log;
    std::string dl = DownLoaderLog();
    EXPECT_NE(dl.find("|\tInternetOpen() OK...\n"), std::string::npos);
    // The downloader's own log records the failed InternetConnect and its code.
    EXPECT_NE(dl.find("|  CNetDownLoader |\tERROR : Function(InternetConnect) failed , EC=12029 ,  \n\n"),
              std::string::npos)
        << dl;
    EXPECT_EQ((log + dl).find("topsecret"), std::string::npos);
}

} // namespace
} // namespace qvpn::test
