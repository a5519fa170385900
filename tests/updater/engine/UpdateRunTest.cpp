// Whole update runs in this process against a real nginx: steps, bars, registration, starts.
#include "updater/engine/UpdateRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"
#include "tests/updater/engine/EngineFixture.h"

#include <filesystem>

namespace qvpn::test {
namespace {

// The two file modification times used throughout, in seconds since 1970; each test stamps a
// server copy and a working copy with one of them, and the run compares those times to decide what
// to download.
constexpr long long kOld = 1262304000; // 2010-01-01
constexpr long long kNew = 1264914000; // 2010-01-31

// A program module: a signed script that leaves a mark when started.
std::string Script(const std::string& mark) {
    // The mark is appended, so each start of the script adds one "started" line; the tests only
    // check whether the mark exists, and an unsigned copy must never produce one.
    return "#!/bin/sh\necho started >> " + mark + "\nexit 0\n";
}

// Each test gets its own nginx serving a fresh temporary folder, plus recording bars and texts
// handed to the manager, so a run's step texts, bar positions, summary and manager log can all be
// checked afterwards.
class UpdateRunTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // m_root is nginx's document root; files are published under m_root/update, which matches
        // the Remote Version File path that WriteIni writes.
        m_root = MakeTempDir("www");
        std::string error;
        ASSERT_TRUE(m_server.Start(m_root, &error)) << error;
    }
    // Must run after SetUp, because the port is the one nginx actually bound; `extra` lands under
    // [LOCAL], e.g. "Default Exec File=start.sh\n".
    void WriteIni(const std::string& extra = "") {
        WriteFile(Work("Dawnrig_Update.ini"),
                  "[SERVER]\nRemote Address=127.0.0.1\nProtocol=HTTP\nRemote Port=" +
                      std::to_string(m_server.Port()) +
                      "\nRemote Version File=update/Ver.txt\n[LOCAL]\n"
                      "Local Version File=Ver.txt\n" +
                      extra);
    }
    void Publish(const std::string& versionFile) {
        // The version file is stamped with kNew, like the other server copies the tests publish.
        WriteFileAt(m_root + "/update/Ver.txt", versionFile, kNew);
    }
    void Run() {
        // The manager lives only for this call, so each Run starts from the INI and files as they
        // are now.
        CAULMgr manager(TestSignature(), "Quorilan_Update");
        manager.SetControls(&m_total, &m_step, &m_file, &m_fileText);
        // Str() turns the result into a plain string; a run that updated nothing gives "", as
        // NothingToUpdateSkipsDownloadSteps expects.
        m_summary = PerformUpdateRun(manager, "").Str();
        m_runSteps = m_step.texts; // the manager's end (step 8) comes after the window is gone
    }
    // The recorded texts are converted to UTF-8 so they compare with kAllSteps, which is written
    // as UTF-8 literals.
    std::vector<std::string> Steps() const {
        std::vector<std::string> steps;
        for (const std::string& t : m_runSteps)
            steps.push_back(Cp949ToUtf8(t));
        return steps;
    }
    std::string Cp949ToUtf8(const std::string& text) const;

    std::string m_root;
    NginxServer m_server;
    RecordingBar m_total;
    RecordingBar m_file;
    RecordingText m_step;
    RecordingText m_fileText;
    std::string m_summary;
    std::vector<std::string> m_runSteps;
};

std::string UpdateRunTest::Cp949ToUtf8(const std::string& text) const {
    return CString(text).ToUtf8();
}

// The seven step texts of a full run, in order; shorter runs are checked against subsets picked by
// index, e.g. {0, 6} when the INI is missing.
const std::vector<std::string> kAllSteps = {"설정파일을 읽어드립니다.",
                                            "업데이트 서버에 접속합니다.",
                                            "버전 정보를 가져옵니다.",
                                            "버전 정보를 분석합니다.",
                                            "업데이트된 파일(들)을 다운로드 합니다.",
                                            "업데이트된 파일(들)을 등록합니다.",
                                            "프로그램을 실행합니다."};

TEST_F(UpdateRunTest, DownloadsChecksRegistersAndStarts) {
    // Newer on the server: a signed control (registered), an unsigned one (kept, not registered), a
    // signed program (started), an unsigned program (old copy kept), a data file, and a path that
    // climbs out of the working folder.
    SignedCopy(QVPN_TEST_CONTROL, m_root + "/update/ctrl.so");
    // This copy is left unsigned. It is still expected to be downloaded, but registered.mark must
    // end up with a single line, proving it was not registered.
    std::filesystem::copy_file(QVPN_TEST_CONTROL, m_root + "/update/plain.so");
    // The script is written first and then signed in place, so the signature covers its final
    // bytes; "evil" below is written without being signed.
    WriteFile(m_root + "/update/client", Script("client.mark"));
    SignInPlace(m_root + "/update/client");
    WriteFile(m_root + "/update/evil", Script("evil.mark"));
    WriteFile(m_root + "/update/data.txt", "new data");
    // Every server copy gets kNew. Local copies are either missing or stamped kOld, so every entry
    // in the version file is marked for download.
    for (const char* f : {"ctrl.so", "plain.so", "client", "evil", "data.txt"})
        SetFileTime(m_root + "/update/" + f, kNew);
    // The existing local copy of evil is expected to survive: its download is logged as an ERROR,
    // so the old script stays and evil.mark never appears.
    WriteFileAt(Work("evil"), Script("evil.mark"), kOld);
    WriteFileAt(Work("data.txt"), "old data", kOld);
    // Each line gives a local path, a remote path and option letters; here R sits on the controls
    // that may be registered and E on the program to start. "ctrl\\ctrl.so" is expected at
    // ctrl/ctrl.so, and "..\\outside.txt" must be refused.
    Publish("ctrl\\ctrl.so|update/ctrl.so|R\nplain.so|update/plain.so|R\nclient|update/client|E\n"
            "evil|update/evil\ndata.txt|update/data.txt\n..\\outside.txt|update/data.txt|F\n");
    WriteIni();
    Run();

    EXPECT_EQ(Steps(), kAllSteps);
    // These are the range upper bound and the only position the total bar records during a full
    // run.
    EXPECT_EQ(m_total.m_nUpper, 8);
    EXPECT_EQ(m_total.positions, std::vector<int>{5});
    // The summary is compared in CString's encoding, converted from UTF-8; it reports six files.
    EXPECT_EQ(m_summary, CString::FromUtf8("6 개의 파일을 업데이트 했습니다.").Str());
    EXPECT_EQ(ReadFile(Work("data.txt")), "new data");
    EXPECT_EQ(ReadFile(Work("evil")), Script("evil.mark"));
    // m_work is the working folder; outside.txt would have landed in its parent.
    EXPECT_FALSE(std::filesystem::exists(m_work + "/../outside.txt"));
    EXPECT_TRUE(std::filesystem::exists(Work("ctrl/ctrl.so")));
    // TestControl's DllRegisterServer appends one line per call, so exactly one line means only
    // the signed ctrl.so was registered.
    EXPECT_EQ(ReadFile(Work("registered.mark")), "registered\n"); // once: the unsigned one was refused
    // The client runs as a separate process and may write its mark after Run returns, hence the
    // wait.
    EXPECT_TRUE(WaitForFile(Work("client.mark")));
    EXPECT_FALSE(std::filesystem::exists(Work("evil.mark")));
    std::string log = ManagerLog();
    EXPECT_NE(log.find("|\tRegisterModule : _RegisterControl(ctrl\\ctrl.so) OK\n"), std::string::npos) << log;
    // A level-1 RegisterModule line, plain.so present in the log and no
    // _RegisterControl(plain.so): the unsigned control is turned away before registration is
    // tried.
    EXPECT_NE(log.find("|  1 |  CAULMgr |\tRegisterModule : "), std::string::npos);
    EXPECT_NE(log.find("plain.so"), std::string::npos);
    EXPECT_EQ(log.find("_RegisterControl(plain.so)"), std::string::npos);
    EXPECT_NE(log.find("|\tLaunchModule : _ExecuteApp(client) OK\n"), std::string::npos);
    EXPECT_NE(log.find("|  1 |  CAULMgr |\tDownloadNewFiles : ERROR, refused local path(..\\outside.txt)"),
              std::string::npos);
    EXPECT_NE(log.find("|  1 |  CAULMgr |\tDownloadNewFiles : DownloadFile(update/evil->evil) ERROR\n"),
              std::string::npos);
    EXPECT_NE(log.find("|\tDownloadNewFiles : DownloadFile(update/data.txt->data.txt) OK . 8 Bytes\n"),
              std::string::npos);
    EXPECT_NE(m_fileText.texts.back().find("Downloading... "), std::string::npos);
}

// Both entries point at server paths that do not exist, so nginx answers with its 404 page.
TEST_F(UpdateRunTest, MissingServerCopyOfAProgramKeepsTheProgram) {
    // The server answers 404 with a page: a data file becomes that page, a program stays as it was
    // and, signed, is still registered.
    SignedCopy(QVPN_TEST_CONTROL, Work("ctrl.so"));
    SetFileTime(Work("ctrl.so"), kOld);
    // The control's bytes are kept so they can be compared after the run; a failed download must
    // leave them unchanged.
    std::string control = ReadFile(Work("ctrl.so"));
    WriteFileAt(Work("data.txt"), "old data", kOld);
    Publish("ctrl.so|update/gone.so|RF\ndata.txt|update/gone.txt|F\n");
    WriteIni();
    Run();
    EXPECT_EQ(ReadFile(Work("ctrl.so")), control);
    // "404 Not Found" is text from nginx's error page, which the data file now holds.
    EXPECT_NE(ReadFile(Work("data.txt")).find("404 Not Found"), std::string::npos);
    EXPECT_EQ(ReadFile(Work("registered.mark")), "registered\n");
    std::string log = ManagerLog();
    EXPECT_NE(log.find("|  1 |  CAULMgr |\tDownloadNewFiles : DownloadFile(update/gone.so->ctrl.so) ERROR\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("|\tRegisterModule : _RegisterControl(ctrl.so) OK\n"), std::string::npos);
}

// Covers equal times, local older by one second, local newer by one second, no local copy, and no
// server copy. Only a strictly newer server copy or a missing local file is fetched.
TEST_F(UpdateRunTest, TimesDecideWhatIsDownloaded) {
    WriteFileAt(m_root + "/update/same", "server", kNew);
    WriteFileAt(m_root + "/update/older", "server", kNew);
    WriteFileAt(m_root + "/update/newer", "server", kNew);
    WriteFileAt(Work("same"), "local", kNew);
    WriteFileAt(Work("older"), "local", kNew - 1);
    WriteFileAt(Work("newer"), "local", kNew + 1);
    Publish("same|update/same\nolder|update/older\nnewer|update/newer\nmissing|update/same\n"
            "noserver|update/none\n");
    WriteFileAt(Work("noserver"), "local", kOld);
    WriteIni();
    Run();
    EXPECT_EQ(ReadFile(Work("same")), "local");
    EXPECT_EQ(ReadFile(Work("older")), "server");
    EXPECT_EQ(ReadFile(Work("newer")), "local");
    // "missing" has no local copy, so it is fetched from update/same.
    EXPECT_EQ(ReadFile(Work("missing")), "server");
    EXPECT_EQ(ReadFile(Work("noserver")), "local");
    std::string log = ManagerLog();
    // Module indices in the log count from 1, so noserver, the fifth line of the version file, is
    // Module[ 5].
    EXPECT_NE(log.find("CompareVersionInfo : Module[ 5] : noserver : Local Time("), std::string::npos);
    // The search starts at noserver's own line, so the "-> Download =0" it finds belongs to that
    // module or to one after it.
    EXPECT_NE(log.find("-> Download =0\n", log.find("Module[ 5] : noserver")), std::string::npos);
}

// The server copy is older than the local one, so nothing is marked: the download and registration
// steps are skipped, no bar moves, the summary stays empty, and the launch step finds neither a
// module nor a default file to run.
TEST_F(UpdateRunTest, NothingToUpdateSkipsDownloadSteps) {
    WriteFileAt(m_root + "/update/data.txt", "server", kOld);
    WriteFileAt(Work("data.txt"), "local", kNew);
    Publish("data.txt|update/data.txt\n");
    WriteIni();
    Run();
    EXPECT_EQ(Steps(), (std::vector<std::string>{kAllSteps[0], kAllSteps[1], kAllSteps[2], kAllSteps[3],
                                                 kAllSteps[6]}));
    EXPECT_TRUE(m_total.positions.empty());
    EXPECT_TRUE(m_file.positions.empty());
    EXPECT_EQ(m_summary, "");
    EXPECT_NE(ManagerLog().find(
                  "|  1 |  CAULMgr |\tLaunchModule :  ERROR, 실행할 모듈도  기본 실행 파일도 없습니다\n"),
              std::string::npos);
}

// With no INI, reading the configuration fails and the run goes straight from the first step to
// the launch step.
TEST_F(UpdateRunTest, MissingIniEntersOnlyFirstAndLastStep) {
    Run();
    EXPECT_EQ(Steps(), (std::vector<std::string>{kAllSteps[0], kAllSteps[6]}));
    std::string log = ManagerLog();
    EXPECT_NE(log.find("ERROR : 설정 파일을 읽을수 없습니다.-.\\Dawnrig_Update.ini \n"), std::string::npos);
    EXPECT_NE(log.find("LaunchModule :  ERROR, 실행할 모듈도  기본 실행 파일도 없습니다"), std::string::npos);
}

TEST_F(UpdateRunTest, ConnectionRefusedStartsTheDefaultExecFile) {
    // Nothing listens on a port from FreeLoopbackPort, so the connection is refused. This INI
    // names no Protocol and no login name, and it sets Default Exec File.
    WriteFile(Work("Dawnrig_Update.ini"),
              "[SERVER]\nRemote Address=127.0.0.1\nRemote Port=" + std::to_string(FreeLoopbackPort()) +
                  "\nLogin Password=pw\n[LOCAL]\nDefault Exec File=start.sh\n");
    WriteFile(Work("start.sh"), Script("default.mark"));
    // owner_all makes the script executable, which starting the default file needs.
    std::filesystem::permissions(Work("start.sh"), std::filesystem::perms::owner_all);
    AdoptOrphans();
    size_t children = ChildPids().size();
    Run();
    EXPECT_EQ(Steps(), (std::vector<std::string>{kAllSteps[0], kAllSteps[1], kAllSteps[6]}));
    // Exactly one new child process is expected: the default file started by the run.
    EXPECT_EQ(ChildPids().size(), children + 1) << "the started program is a child of ours";
    EXPECT_TRUE(WaitForFile(Work("default.mark")));
    std::string log = ManagerLog();
    // The connect line carries protocol 1, the number LoadConfig's log line labels FTP, because
    // this INI names no Protocol.
    EXPECT_NE(log.find(", 1,  "), std::string::npos);
    // The empty login name shows as an empty field, and the password is masked.
    EXPECT_NE(log.find(", , ********) : ERROR\n"), std::string::npos) << log;
    EXPECT_NE(
        log.find(
            "|  2 |  CAULMgr |\tLaunchModule :  경고, 실행할 모듈이 없습니다. 기본 실행 파일을 실행합니다\n"),
        std::string::npos);
    EXPECT_NE(log.find("|\tLaunchModule : _ExecuteApp(start.sh) OK\n"), std::string::npos);
}

TEST_F(UpdateRunTest, StartFailureOfAModuleDoesNotStartTheDefault) {
    // The server copy is signed, but the timestamp is set again afterwards because signing in
    // place rewrites the file. Left at kOld, older than the local kNew copy, it is not downloaded.
    WriteFileAt(m_root + "/update/client", Script("client.mark"), kOld);
    SignInPlace(m_root + "/update/client");
    SetFileTime(m_root + "/update/client", kOld);
    // The local copy is unsigned, so starting it must fail at the signature check.
    WriteFileAt(Work("client"), "not signed", kNew);
    WriteFile(Work("start.sh"), Script("default.mark"));
    std::filesystem::permissions(Work("start.sh"), std::filesystem::perms::owner_all);
    Publish("client|update/client|E\ngone|update/client|E\n");
    WriteIni("Default Exec File=start.sh\n");
    // gone is local at kNew while its server path holds a kOld copy, so it is not downloaded
    // either.
    WriteFileAt(Work("gone"), "x", kNew);
    // A program started detached is reparented to us, so after the run every program it started is a
    // child of ours, running or ended: no waiting for one that may still come.
    AdoptOrphans();
    // The whole list of children is compared, not just the count, so any program the run started
    // would show up.
    std::vector<int> before = ChildPids();
    Run();
    EXPECT_EQ(ChildPids(), before) << "the run started a program";
    std::string log = ManagerLog();
    EXPECT_NE(log.find("|  1 |  CAULMgr |\tLaunchModule : ERROR, the code signature of the file could not be "
                       "verified : client\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(std::filesystem::exists(Work("default.mark")));
    EXPECT_FALSE(std::filesystem::exists(Work("client.mark")));
}

} // namespace
} // namespace qvpn::test
