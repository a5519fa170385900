// The version file: splitting, parsing and the option letters that need no server.
#include "platform/base/FileSystem.h"
#include "tests/support/TestEnv.h"
#include "tests/updater/engine/EngineFixture.h"
#include "updater/engine/AULMgr.h"

namespace qvpn::test {
namespace {

// One line of input and the fields SplitList must return for it; name becomes the test's name.
struct SplitCase {
    const char* name;
    std::string line;
    std::vector<std::string> fields;
};

class SplitListCases : public EngineTest, public testing::WithParamInterface<SplitCase> {};

TEST_P(SplitListCases, SplitsAtBars) {
    CAULMgr manager(TestSignature(), "Quorilan_Update");
    std::vector<CString> fields;
    // The returned count must equal the number of fields placed in `fields`.
    int count = manager.SplitList(CString(GetParam().line), fields);
    std::vector<std::string> got;
    for (const CString& f : fields)
        got.push_back(f.Str());
    EXPECT_EQ(got, GetParam().fields);
    EXPECT_EQ(count, static_cast<int>(GetParam().fields.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SplitListCases,
    testing::Values(SplitCase{"twoFields", "a.dll|x/a.dll", {"a.dll", "x/a.dll"}},
                    SplitCase{"trailingBar", "a.dll|x/a.dll|", {"a.dll", "x/a.dll"}},
                    SplitCase{"blanksAround", " a.dll | x/a.dll | R \r\n", {"a.dll", "x/a.dll", "R"}},
                    SplitCase{"emptyFieldDropped", "a.dll||x/a.dll", {"a.dll", "x/a.dll"}},
                    SplitCase{"leadingBar", "|a.dll|x/a.dll", {}}, SplitCase{"single", "a.dll", {"a.dll"}},
                    SplitCase{"blank", " \n", {}}, SplitCase{"onlyBars", "||", {}},
                    // The second byte of 쨀 (0xC2 0x7C) is '|': it must not split the field.
                    SplitCase{"multibyte", "\xC2\x7C.dll|x", {"\xC2\x7C.dll", "x"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

class VersionFileTest : public EngineTest {};

// Lines starting with ';' are skipped, but " ;b.dll" with a leading blank becomes a module named
// ";b.dll". Lines with a leading bar or with a single field are no modules, and a fourth field is
// ignored. The result is 4 modules: client, ;b.dll, ctrl\vpnctrl.dll and the tail of the long
// line.
TEST_F(VersionFileTest, ParsesModulesAndSkipsWhatIsNoModule) {
    // The 1,100-byte line of 'L's is read as a first 1,023-byte piece and a second piece holding
    // the rest plus "|r/long".
    std::string longLine = std::string(1100, 'L') + "|r/long\n";
    WriteFile(Work("Ver.txt"), "; modules of the client\r\n"
                               "client|update/client|E\r\n"
                               "\n"
                               " \n"
                               "; a.dll|x/a.dll\n"
                               " ;b.dll|x/b.dll\n"
                               "|c.dll|x/c.dll\n"
                               "d.dll\n"
                               "ctrl\\vpnctrl.dll | update/vpnctrl.dll | R | extra\n" +
                                   longLine);
    CAULMgr manager(TestSignature(), "Quorilan_Update");
    manager.m_strLocalVersionFile = "Ver.txt";
    ASSERT_TRUE(manager.ParseVersionInfo());
    const auto& m = manager.Modules();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0]->LocalFile, "client");
    EXPECT_EQ(m[0]->Option, "E");
    EXPECT_EQ(m[1]->LocalFile, ";b.dll");
    EXPECT_EQ(m[1]->Option, "");
    EXPECT_EQ(m[2]->LocalFile, "ctrl\\vpnctrl.dll");
    EXPECT_EQ(m[2]->RemoteFile, "update/vpnctrl.dll");
    EXPECT_EQ(m[2]->Option, "R");
    // A line past 1,023 bytes is read as several: its tail is the module.
    EXPECT_EQ(m[3]->LocalFile.GetLength(), 1100 - 1023);
    EXPECT_EQ(m[3]->RemoteFile, "r/long");
    // Parsing alone marks nothing; only CompareVersionInfo sets Download.
    for (const _MODULE_INFO* module : m)
        EXPECT_EQ(module->Download, 0);
    std::string log = ManagerLog();
    EXPECT_NE(log.find("|\tParseVersionInfo : Module[ 1] = client | update/client | E \n"),
              std::string::npos);
    // An empty option is logged as a blank between the last bar and the line end.
    EXPECT_NE(log.find("|\tParseVersionInfo : Module[ 2] = ;b.dll | x/b.dll |  \n"), std::string::npos);
}

// A missing version file makes parsing fail. A file with only a comment parses, but it leaves no
// modules, and comparing an empty list fails.
TEST_F(VersionFileTest, MissingFileAndEmptyListFail) {
    CAULMgr manager(TestSignature(), "Quorilan_Update");
    manager.m_strLocalVersionFile = "none.txt";
    EXPECT_FALSE(manager.ParseVersionInfo());
    WriteFile(Work("Ver.txt"), "; nothing\n\n");
    manager.m_strLocalVersionFile = "Ver.txt";
    EXPECT_TRUE(manager.ParseVersionInfo());
    EXPECT_FALSE(manager.CompareVersionInfo());
    std::string log = ManagerLog();
    EXPECT_NE(log.find("|\tParseVersionInfo : ERROR, version file(none.txt) does not exist\n"),
              std::string::npos);
    EXPECT_NE(log.find("|\tCompareVersionInfo :  ERROR, 버전 정보가 없습니다.\n"), std::string::npos);
}

TEST_F(VersionFileTest, OptionLettersDecideWithoutAServer) {
    // Not connected: every server time reads as 0, so only the letters and missing files mark.
    WriteFile(Work("a.dll"), "a");
    WriteFile(Work("b.dll"), "b");
    WriteFile(Work("c.dll"), "c");
    // Expected marks: "FREE" yes, lower-case "f" no, "S" yes, a missing local file yes, and "E" on
    // an existing file no. That gives a count of 3. c.dll appears twice, and each line is judged
    // separately.
    WriteFile(Work("Ver.txt"), "a.dll|x/a.dll|FREE\nb.dll|x/b.dll|f\nc.dll|x/c.dll|S\nmissing.dll|x/m.dll\n"
                               "c.dll|x/c.dll|E\n");
    // The time zone is fixed so time 0 is logged as 1970-01-01 09:00:00, nine hours ahead of UTC,
    // whatever zone the machine uses.
    setenv("TZ", "Asia/Seoul", 1);
    tzset();
    CAULMgr manager(TestSignature(), "Quorilan_Update");
    manager.m_strLocalVersionFile = "Ver.txt";
    ASSERT_TRUE(manager.ParseVersionInfo());
    ASSERT_TRUE(manager.CompareVersionInfo());
    const auto& m = manager.Modules();
    EXPECT_EQ(m[0]->Download, 1);
    EXPECT_EQ(m[1]->Download, 0);
    EXPECT_EQ(m[2]->Download, 1);
    EXPECT_EQ(m[3]->Download, 1);
    EXPECT_EQ(m[4]->Download, 0);
    EXPECT_EQ(manager.CountMarkedModules(), 3);
    std::string log = ManagerLog();
    // Restored so later tests format times in the machine's own zone.
    unsetenv("TZ");
    tzset();
    EXPECT_NE(
        log.find("|\tCompareVersionInfo : Module[ 1] : a.dll : Update Option(FREE)-> will be downloded \n"),
        std::string::npos);
    EXPECT_NE(log.find("|\tCompareVersionInfo : Module[ 4] : missing.dll : Local Time(1970-01-01 09:00:00) , "
                       "Server Time(1970-01-01 09:00:00) -> Download =1\n"),
              std::string::npos)
        << log;
}

} // namespace
} // namespace qvpn::test
