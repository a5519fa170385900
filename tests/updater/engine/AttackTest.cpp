// A version file written by whoever sits on the path to the update server: where modules may
// land, what needs a signature, links, pipes and redirects in the working folder.
#include "platform/base/FileCheck.h"
#include "platform/base/Shell.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"
#include "tests/updater/engine/EngineFixture.h"
#include "updater/engine/ModulePath.h"
#include "updater/engine/PublisherKeys.h"
#include "updater/engine/UpdateRun.h"

#include <filesystem>
#include <sys/stat.h>

namespace qvpn::test {
namespace {

namespace fs = std::filesystem;

// kOld is smaller than kNew, so a working-folder file stamped kOld counts as older than anything
// the server publishes with kNew, and the run downloads the published one.
constexpr long long kOld = 1262304000;
constexpr long long kNew = 1264914000;

struct PathCase {
    const char* name;
    std::string path; // CP949
    bool safe;
};

class ModulePathCases : public testing::TestWithParam<PathCase> {};

// The path goes to IsSafeModulePath alone, as a CString, with no working folder or file system
// involved; streaming the raw path names the failing case in the output.
TEST_P(ModulePathCases, JudgesTheLocalPath) {
    EXPECT_EQ(IsSafeModulePath(CString(GetParam().path)), GetParam().safe) << GetParam().path;
}

// The lambda turns each case's name into the test's suffix, so names must be unique identifiers.
// The accepted cases show that "." segments and ".." inside a name pass. Roots, drive letters,
// climbing above the start, the empty path and the ".~download" suffix all fail.
INSTANTIATE_TEST_SUITE_P(
    Paths, ModulePathCases,
    testing::Values(PathCase{"plain", "data.txt", true}, PathCase{"sub", "mods\\sub\\a.so", true},
                    PathCase{"korean", "\xC7\xD1\xB1\xDB\\a.txt", true},
                    PathCase{"dotInside", "a\\.\\b", true}, PathCase{"dotsInName", "a..b", true},
                    PathCase{"rootSlash", "/x", false}, PathCase{"rootBackslash", "\\x", false},
                    PathCase{"drive", "C:x", false}, PathCase{"driveRoot", "c:\\x", false},
                    PathCase{"upSlash", "a/../..", false}, PathCase{"upBackslash", "a\\..\\..", false},
                    PathCase{"dotThenUp", "sub/./../../x", false}, PathCase{"up", "..", false},
                    PathCase{"empty", "", false},
                    // A lead byte before '\' makes a character of the two for a search by characters.
                    PathCase{"leadByteBeforeBackslash", "\x81\\..\\..\\x", false},
                    PathCase{"leadByteHidesEachUp", "\x81\\..\\\x81\\..\\x", false},
                    PathCase{"downloadSuffix", "mod.bin.~download", false},
                    PathCase{"downloadSuffixInFolder", "mods\\a.~download", false}),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

// Runs whole updates against a local nginx that serves m_root. m_outside is a folder beside the
// working folder, and no run may write into it.
class AttackTest : public EngineTest {
protected:
    // Base setup comes first, then the server. data.txt holds "attack" and is stamped kNew, so
    // every version-file entry pointing at it is newer than the local copy and would be downloaded
    // if allowed.
    void SetUp() override {
        EngineTest::SetUp();
        m_root = MakeTempDir("www");
        m_outside = MakeTempDir("outside");
        std::string error;
        ASSERT_TRUE(m_server.Start(m_root, &error)) << error;
        WriteFileAt(m_root + "/update/data.txt", "attack", kNew);
    }
    // extra is appended after the [LOCAL] lines, so it lands in that section unless it opens one
    // of its own.
    void WriteIni(const std::string& extra = "") { WriteFile(Work("Dawnrig_Update.ini"), Ini() + extra); }
    // Uses the server's port, so it is only valid after SetUp. Tests compare the INI on disk with
    // this exact text to show a run left it unchanged.
    std::string Ini() const {
        return "[SERVER]\nRemote Address=127.0.0.1\nProtocol=HTTP\nRemote Port=" +
               std::to_string(m_server.Port()) +
               "\nRemote Version File=update/Ver.txt\n[LOCAL]\nLocal Version File=Ver.txt\n";
    }
    // Each line of the version file reads "local path|remote path|flags", and the flags may be
    // left out. The log checks below show that F entries are downloaded, RF entries reach
    // RegisterModule and E entries reach LaunchModule.
    void Publish(const std::string& versionFile) {
        WriteFileAt(m_root + "/update/Ver.txt", versionFile, kNew);
    }
    // A new manager for each call, trusting the given keys, so every run starts from what is on
    // disk.
    void Run(const CCodeSignature& signature = TestSignature()) {
        CAULMgr manager(signature, "Quorilan_Update");
        PerformUpdateRun(manager, "");
    }

    std::string m_root;
    std::string m_outside;
    NginxServer m_server;
};

struct LandingCase {
    const char* name;
    std::string path; // CP949
    const char* line; // what the manager's log says
};

class LandingCases : public AttackTest, public testing::WithParamInterface<LandingCase> {};

// Each path in a whole run: refused with a level-1 line, and nothing written outside the working
// folder; a file that steers the programs stays as it was.
TEST_P(LandingCases, RefusesTheModule) {
    const LandingCase& c = GetParam();
    WriteIni();
    // The client INI and the lock file exist beforehand, so the cases that name them check that
    // their content is kept, not that they were never created.
    WriteFile(Work("Quorilan VPN.ini"), "[SERVICE]\nBase URL=http://service.example/\n");
    WriteFile(Work("Quorilan_Update.lock"), "");
    // "a" and "sub" exist, so paths that climb through them resolve; the refusal must come from
    // the path check, not from a missing folder.
    fs::create_directories(Work("a"));
    fs::create_directories(Work("sub"));
    // control.txt comes after the attacked entry. Its arrival shows that refusing one entry does
    // not end the run.
    Publish(c.path + "|update/data.txt|F\ncontrol.txt|update/data.txt|F\n");
    Run();
    std::string log = ManagerLog();
    EXPECT_NE(log.find("|  1 |  CAULMgr |\tDownloadNewFiles : ERROR, "), std::string::npos) << log;
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(ReadFile(Work("control.txt")), "attack"); // the run went on
    // The parent of m_work is where climbing paths such as "a/../../x" would land.
    for (const char* name : {"x", "data.txt"})
        EXPECT_FALSE(fs::exists(m_work + "/../" + name)) << name;
    // Compared with the served content "attack": whether the target is missing or holds other
    // bytes, it did not get the download. For climbing paths, Work(c.path) points outside as well.
    EXPECT_NE(ReadFile(Work(c.path)), "attack");
    EXPECT_EQ(ReadFile(Work("Dawnrig_Update.ini")), Ini());
}

// Climbing, drive paths and the lead-byte trick are refused as "outside the working folder", and
// the download suffix has a reason of its own. Each file that steers the programs is refused by
// name. Reaching the INI through "sub\.." is still reported as climbing.
INSTANTIATE_TEST_SUITE_P(
    Paths, LandingCases,
    testing::Values(
        LandingCase{"upSlash", "a/../../x", "refused local path(a/../../x) outside the working folder"},
        LandingCase{"upBackslash", "a\\..\\..\\x", "outside the working folder"},
        LandingCase{"dotThenUp", "sub/./../../x", "outside the working folder"},
        LandingCase{"leadByte", "\x81\\..\\..\\x", "outside the working folder"},
        LandingCase{"drive", "c:\\x", "outside the working folder"},
        LandingCase{"downloadSuffix", "mod.bin.~download", "the name of a download in progress"},
        LandingCase{"ini", "Dawnrig_Update.ini", "Dawnrig_Update.ini steers the updater or the client"},
        LandingCase{"iniThroughFolder", "sub\\..\\Dawnrig_Update.ini", "outside the working folder"},
        LandingCase{"clientIni", "Quorilan VPN.ini", "Quorilan VPN.ini steers"},
        LandingCase{"managerLog", "Quorilan_Update.log", "Quorilan_Update.log steers"},
        LandingCase{"downLoaderLog", "NetDownLoader.log", "NetDownLoader.log steers"},
        LandingCase{"lockFile", "Quorilan_Update.lock", "Quorilan_Update.lock steers"},
        LandingCase{"versionFile", "Ver.txt", "Ver.txt steers"}),
    [](const testing::TestParamInfo<LandingCase>& info) { return info.param.name; });

// Taken literally, the first entry would write data.txt under the temporary name that mod.bin's
// own download uses. The checks show that entry was never downloaded, that mod.bin holds its own
// content and that no temporary file is left.
TEST_F(AttackTest, TemporaryNameListedFirstIsNotLostAsAModule) {
    WriteIni();
    WriteFileAt(m_root + "/update/mod.bin", "new module", kNew);
    Publish("mod.bin.~download|update/data.txt|F\nmod.bin|update/mod.bin|F\n");
    Run();
    EXPECT_EQ(ReadFile(Work("mod.bin")), "new module");
    EXPECT_FALSE(fs::exists(Work("mod.bin.~download")));
    EXPECT_EQ(ManagerLog().find("DownloadFile(update/data.txt->mod.bin.~download) OK"), std::string::npos);
}

// A steering file may still be replaced when it is signed. SignInPlace rewrites the file, so its
// time is set after signing, and the expected content is read back from the signed file.
TEST_F(AttackTest, SignedSteeringFileIsReplaced) {
    WriteIni();
    WriteFile(Work("Quorilan VPN.ini"), "old");
    WriteFile(m_root + "/update/client.ini", "[SERVICE]\nBase URL=http://new.example/\n");
    SignInPlace(m_root + "/update/client.ini");
    SetFileTime(m_root + "/update/client.ini", kNew);
    Publish("Quorilan VPN.ini|update/client.ini|F\n");
    Run();
    EXPECT_EQ(ReadFile(Work("Quorilan VPN.ini")), ReadFile(m_root + "/update/client.ini"));
}

TEST_F(AttackTest, ReplacedIniCannotStartAProgramOutside) {
    // The reproduced attack: an unsigned INI naming another server and a program outside.
    WriteFile(m_outside + "/start.sh", "#!/bin/sh\necho started > \"$PWD/outside.mark\"\n");
    // owner_all makes the script executable, so only the updater's refusal keeps it from running.
    fs::permissions(m_outside + "/start.sh", fs::perms::owner_all);
    WriteFileAt(m_root + "/update/evil.ini",
                "[SERVER]\nRemote Address=192.0.2.1\n[LOCAL]\nDefault Exec File=" + m_outside + "/start.sh\n",
                kNew);
    Publish("Dawnrig_Update.ini|update/evil.ini|F\n");
    WriteIni();
    Run();
    // The unsigned replacement INI is refused, so the file still equals the test's own.
    EXPECT_EQ(ReadFile(Work("Dawnrig_Update.ini")), Ini());

    // An INI that does name such a program (written by someone else) still does not start it.
    for (const std::string& exec :
         {m_outside + "/start.sh",
          std::string("..\\") + fs::path(m_outside).filename().string() + "\\start.sh"}) {
        // The INI is overwritten directly: once with an absolute path outside, once with a
        // relative path that climbs out using backslashes.
        WriteFile(Work("Dawnrig_Update.ini"), "[LOCAL]\nDefault Exec File=" + exec + "\n");
        Run();
        std::string log = ManagerLog();
        EXPECT_NE(log.find("|  1 |  CAULMgr |\tLaunchModule : ERROR, refused local path(" + exec +
                           ") outside the working folder\n"),
                  std::string::npos)
            << log;
        // No _ExecuteApp line means no start was even attempted.
        EXPECT_EQ(log.find("_ExecuteApp("), std::string::npos);
    }
}

struct CodeCase {
    const char* name;
    // Without an old file, oldMode is ignored; an empty old file therefore cannot be expressed.
    std::string oldContent; // empty: no old file
    int oldMode;
    std::string newContent;
    bool signNew;
    bool replaced;
    int mode; // of the file afterwards
};

class CodeCases : public AttackTest, public testing::WithParamInterface<CodeCase> {};

// Code by its bytes or by the mode of the file it replaces needs a signature; the mode stays.
TEST_P(CodeCases, DecidesWhatNeedsASignature) {
    const CodeCase& c = GetParam();
    WriteIni();
    if (!c.oldContent.empty()) {
        // Stamped kOld so that the served file, stamped kNew, counts as newer.
        WriteFileAt(Work("mod"), c.oldContent, kOld);
        // Applied after writing, so the case's mode replaces whatever WriteFileAt left.
        chmod(Work("mod").c_str(), static_cast<mode_t>(c.oldMode));
    }
    WriteFile(m_root + "/update/mod", c.newContent);
    if (c.signNew)
        SignInPlace(m_root + "/update/mod");
    // Signing rewrites the served file, so its time is set afterwards and its content is read only
    // then.
    SetFileTime(m_root + "/update/mod", kNew);
    std::string served = ReadFile(m_root + "/update/mod");
    // An entry with no flags field.
    Publish("mod|update/mod\n");
    Run();
    EXPECT_EQ(ReadFile(Work("mod")), c.replaced ? served : c.oldContent);
    struct stat st;
    ASSERT_EQ(stat(Work("mod").c_str(), &st), 0);
    // Masked with 07777 to keep only the permission, setuid, setgid and sticky bits, not the file
    // type.
    EXPECT_EQ(static_cast<int>(st.st_mode & 07777), c.mode);
    if (!c.replaced) {
        EXPECT_NE(
            ManagerLog().find("the code signature of the downloaded file could not be verified, the old "
                              "file is kept : mod\n"),
            std::string::npos);
    }
}

// A script behind a byte-order mark or leading blanks, and a file starting with an executable's
// header, count as code by their bytes. An unmarked file replacing an executable-mode file counts
// as code by the old mode. Plain data passes unsigned and keeps 0640, and a new signed script ends
// with 0755.
INSTANTIATE_TEST_SUITE_P(
    Modules, CodeCases,
    testing::Values(CodeCase{"bomScript", "data", 0644, "\xEF\xBB\xBF#!/bin/sh\nid\n", false, false, 0644},
                    CodeCase{"blanksScript", "data", 0644, " \t\n#!/bin/sh\nid\n", false, false, 0644},
                    CodeCase{"oldScriptWithoutMark", "echo old\n", 0755, "echo new\n", false, false, 0755},
                    CodeCase{"oldScriptSignedCopy", "echo old\n", 0750, "echo new\n", true, true, 0750},
                    CodeCase{"elf", "data", 0644,
                             "\x7F"
                             "ELF\x02\x01\x01",
                             false, false, 0644},
                    CodeCase{"dataKeepsMode", "old data", 0640, "new data", false, true, 0640},
                    CodeCase{"newSignedProgram", "", 0, "#!/bin/sh\nexit 0\n", true, true, 0755}),
    [](const testing::TestParamInfo<CodeCase>& info) { return info.param.name; });

TEST_F(AttackTest, LinksInTheWorkingFolderLeadNowhereElse) {
    WriteIni();
    WriteFile(m_outside + "/target", "precious");
    // The download's temporary name is a link to a file outside; the checks show the download did
    // not write through it and replaced the link with a regular file.
    fs::create_symlink(m_outside + "/target", Work("plain.dat.~download"));
    // mods is a link to m_outside, so both the module under it and the one in a folder that would
    // be created through it are refused as outside.
    fs::create_symlink(m_outside, Work("mods"));
    Publish(
        "plain.dat|update/data.txt|F\nmods\\x.dat|update/data.txt|F\nmods\\new\\y.dat|update/data.txt|F\n");
    Run();
    EXPECT_EQ(ReadFile(m_outside + "/target"), "precious");
    EXPECT_EQ(ReadFile(Work("plain.dat")), "attack");
    EXPECT_FALSE(fs::is_symlink(Work("plain.dat")));
    EXPECT_FALSE(fs::exists(m_outside + "/x.dat"));
    EXPECT_FALSE(fs::exists(m_outside + "/new"));
    std::string log = ManagerLog();
    EXPECT_NE(
        log.find("DownloadNewFiles : ERROR, refused local path(mods\\x.dat) outside the working folder\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("refused local path(mods\\new\\y.dat) outside the working folder\n"),
              std::string::npos);
}

// Opening a fifo blocks until its other end opens, so the run would hang if it opened these before
// seeing they are not regular files. The after.dat entry shows the run went on.
TEST_F(AttackTest, PipesAtModulePathsAreRefusedWithoutWaiting) {
    WriteIni();
    ASSERT_EQ(mkfifo(Work("pipe.dat").c_str(), 0644), 0);
    // The executable mode on prog and ctl.so makes them look like code by mode too.
    ASSERT_EQ(mkfifo(Work("prog").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(Work("ctl.so").c_str(), 0755), 0);
    Publish("pipe.dat|update/data.txt|F\nctl.so|update/data.txt|RF\nprog|update/data.txt|E\nafter.dat|update/"
            "data.txt|F\n");
    Run();
    EXPECT_TRUE(fs::is_fifo(Work("pipe.dat")));
    EXPECT_EQ(ReadFile(Work("after.dat")), "attack");
    std::string log = ManagerLog();
    for (const char* line : {"DownloadNewFiles : ERROR, refused local path(pipe.dat), not a regular file\n",
                             "RegisterModule : ERROR, refused local path(ctl.so), not a regular file\n",
                             "LaunchModule : ERROR, refused local path(prog), not a regular file\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
}

// Neither remote path names a file in m_root. Both old files are stamped kOld, so they would have
// been replaced if either download had gone through; instead each size query fails.
TEST_F(AttackTest, RedirectsAwayFromHttpAreNotFollowed) {
    WriteIni();
    WriteFileAt(m_root + "/update/a.bin", "served over ftp", kNew);
    WriteFileAt(Work("a.dat"), "old a", kOld);
    WriteFileAt(Work("b.dat"), "old b", kOld);
    Publish("a.dat|toftp|F\nb.dat|tofile|F\n");
    Run();
    EXPECT_EQ(ReadFile(Work("a.dat")), "old a");
    EXPECT_EQ(ReadFile(Work("b.dat")), "old b");
    std::string log = ManagerLog();
    EXPECT_NE(log.find("|  1 |  CAULMgr |\tDownloadNewFiles : GetRemoteFileSize(toftp) ERROR\n"),
              std::string::npos)
        << log << DownLoaderLog();
    EXPECT_NE(log.find("|  1 |  CAULMgr |\tDownloadNewFiles : GetRemoteFileSize(tofile) ERROR\n"),
              std::string::npos);
}

// One descriptor carries both steps: OpenRegularFile opens the file, VerifyHandle checks it
// through the descriptor (0 is success here), and ShellExecuteHandle starts from it. Renaming over
// the name changes only the directory entry, and the open descriptor still refers to the checked
// file.
TEST_F(AttackTest, ProgramStartedIsTheFileChecked) {
    WriteFile(Work("client"), "#!/bin/sh\necho checked > started.mark\n");
    SignInPlace(Work("client"));
    chmod(Work("client").c_str(), 0755);
    int fd = qvpn::OpenRegularFile("client");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(TestSignature().VerifyHandle(fd), 0u);
    // Swapped between the check and the start: what starts is still what was checked.
    WriteFile(Work("swap"), "#!/bin/sh\necho swapped > started.mark\n");
    chmod(Work("swap").c_str(), 0755);
    fs::rename(Work("swap"), Work("client"));
    // A value above 32 is the success convention of ShellExecute.
    EXPECT_GT(reinterpret_cast<intptr_t>(qvpn::ShellExecuteHandle(fd, "client")), 32);
    close(fd);
    // Waits up to 30000 ms for the newline; the file's content then shows which script ran.
    EXPECT_TRUE(WaitForText(Work("started.mark"), "\n", 30000));
    EXPECT_EQ(ReadFile(Work("started.mark")), "checked\n");
}

TEST_F(AttackTest, TrustingTheDemoKeyIsAnErrorLineAtEveryStart) {
    { CAULMgr manager(CCodeSignature({TestPublicKey(), DemoPublisherKey()}), "Quorilan_Update"); }
    EXPECT_NE(
        ManagerLog().find("|  1 |  CAULMgr |\tCAULMgr : ERROR, this updater trusts the demo publisher key"),
        std::string::npos)
        << ManagerLog();
    { CAULMgr manager(TestSignature(), "Quorilan_Update"); }
    // The second manager starts a new log, and trusting only the test key writes no such line.
    EXPECT_EQ(ManagerLog().find("demo publisher key"), std::string::npos);
}

} // namespace
} // namespace qvpn::test
