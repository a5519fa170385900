// The updater replacing itself, run as a process of its own: killed at every step, started twice at
// once, started from a folder that is not its working folder, and writing to disk before renaming.
#include "tests/support/NginxServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"
#include "tests/updater/engine/EngineFixture.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvpn::test {
namespace {

namespace fs = std::filesystem;

constexpr long long kNew = 1264914000;

// Each test starts with an nginx that serves /slow/ at 256 KiB a second, an unsigned installed
// updater (m_original), and a signed published copy (m_new). Tests tell the old and new program
// apart by their contents.
class SelfUpdateTest : public ServedUpdaterTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ServeUpdates(256 * 1024);
        // ServeUpdates asserts inside a helper, so a failure there only returns from it; this
        // check stops SetUp before it reads files that may not exist.
        if (HasFatalFailure())
            return;
        m_original = ReadFile(Work("Quorilan_Update"));
        SignedCopy(QVPN_UPDATER_RUNNER, m_root + "/update/Quorilan_Update");
        // The time is set after the copy has been signed, so the published file carries kNew like
        // every other published file.
        SetFileTime(m_root + "/update/Quorilan_Update", kNew);
        m_new = ReadFile(m_root + "/update/Quorilan_Update");
        WriteFileAt(m_root + "/update/data.txt", "new data", kNew);
    }
    void Publish(const std::string& versionFile) {
        WriteFileAt(m_root + "/update/Ver.txt", versionFile, kNew);
    }

    // Starts the updater at `program` in the working folder, to die at `killAt` when given; its
    // standard error goes to `errors`.
    pid_t Start(const std::string& killAt = "", const std::string& program = "./Quorilan_Update",
                const std::vector<std::string>& prefix = {}, const std::string& errors = "/dev/null") {
        std::string keys = CCodeSignature::ToHex(TestPublicKey());
        pid_t pid = fork();
        if (pid == 0) {
            // Exit codes 126 and 127 let the parent's wait status tell a failed chdir apart from a
            // failed exec.
            if (chdir(m_work.c_str()) != 0)
                _exit(126);
            setenv("QVPN_TEST_KEYS", keys.c_str(), 1);
            // The variable is unset explicitly, so a QVPN_TEST_KILL_AT inherited from the test's
            // own environment cannot kill a run that should finish.
            if (killAt.empty())
                unsetenv("QVPN_TEST_KILL_AT");
            else
                setenv("QVPN_TEST_KILL_AT", killAt.c_str(), 1);
            // If the errors file cannot be opened, the child keeps the parent's standard error.
            int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0)
                dup2(err, 2);
            // A prefix such as strace runs first, with the program as its last argument; execvp
            // searches PATH for "strace", while "./Quorilan_Update" contains a slash and is
            // resolved against m_work.
            std::vector<std::string> args = prefix;
            args.push_back(program);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }
    int Run(const std::string& killAt = "", const std::string& program = "./Quorilan_Update") {
        return WaitForExitOrKill(Start(killAt, program));
    }
    // Requires a regular file with the owner's execute bit set, so a folder or a non-executable
    // leftover at that path fails the check.
    bool ProgramIsExecutable(const std::string& path) const {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
    }

    std::string m_original;
    std::string m_new;
};

struct KillCase {
    const char* name;
    // Passed to the updater as QVPN_TEST_KILL_AT; every value below is a fragment of a manager log
    // line, and each case expects the run to end by SIGKILL.
    const char* killAt;
    bool replaced; // the program at the path is the new copy afterwards
};

class KillCases : public SelfUpdateTest, public testing::WithParamInterface<KillCase> {};

// kill -9 anywhere in an "S" run leaves a program at the updater's path, and the next run completes.
TEST_P(KillCases, LeavesAProgramAtTheUpdatersPath) {
    const KillCase& c = GetParam();
    Publish("Quorilan_Update|update/Quorilan_Update|S\ndata.txt|update/data.txt|F\n");
    // The "delete" case first needs a complete run that leaves Del.TMP, so that the killed run has
    // a leftover to remove; that earlier run already installed m_new, which is why the case is
    // marked replaced.
    if (std::string(c.name) == "delete") {
        int status = Run();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        ASSERT_EQ(ReadFile(Work("Del.TMP")), m_original);
    }
    int status = Run(c.killAt);
    // A normal exit here would mean the kill point was never reached, so the case would test
    // nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status << ManagerLog();
    EXPECT_TRUE(ProgramIsExecutable(Work("Quorilan_Update")));
    EXPECT_EQ(ReadFile(Work("Quorilan_Update")), c.replaced ? m_new : m_original);

    // A second run without a kill point must exit 0 and leave the new program, the new data and no
    // temporary download.
    status = Run();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadFile(Work("Quorilan_Update")), m_new);
    EXPECT_TRUE(ProgramIsExecutable(Work("Quorilan_Update")));
    EXPECT_EQ(ReadFile(Work("data.txt")), "new data");
    EXPECT_FALSE(fs::exists(Work("Quorilan_Update.~download")));
    EXPECT_NE(
        ManagerLog().find("|\tDownloadNewFiles : DownloadFile(update/Quorilan_Update->Quorilan_Update) OK"),
        std::string::npos)
        << ManagerLog();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KillCases,
    testing::Values(KillCase{"download", "download", false},
                    KillCase{"aside", "Quorilan_Update kept as", false},
                    KillCase{"replace", "DownloadFile(update/Quorilan_Update->Quorilan_Update) OK", true},
                    KillCase{"delete", "DeleteLeftoverUpdater : ", true}),
    [](const testing::TestParamInfo<KillCase>& info) { return info.param.name; });

TEST_F(SelfUpdateTest, OnlyTheModuleThatIsTheProgramMovesItAside) {
    // The program lives in bin/ below its working folder: "S" modules elsewhere are plain modules.
    fs::create_directories(Work("bin"));
    fs::rename(Work("Quorilan_Update"), Work("bin/Quorilan_Update"));
    // Run from bin/, the entry "Quorilan_Update" names m_work/Quorilan_Update, which is not the
    // running program, so it is installed as a plain file and no Del.TMP appears. "bin\\Del.TMP"
    // names the running program's moved-aside path and is refused with a log error.
    Publish("Quorilan_Update|update/Quorilan_Update|S\nQuorilan_Update.exe|update/data.txt|S\n"
            "bin\\Del.TMP|update/data.txt|F\n");
    int status = Run("", "bin/Quorilan_Update");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(ManagerLog().find("DownloadNewFiles : ERROR, bin\\Del.TMP steers the updater"),
              std::string::npos);
    EXPECT_EQ(ReadFile(Work("bin/Quorilan_Update")), m_original);
    EXPECT_FALSE(fs::exists(Work("bin/Del.TMP")));
    EXPECT_FALSE(fs::exists(Work("Del.TMP")));
    EXPECT_EQ(ReadFile(Work("Quorilan_Update")), m_new);
    EXPECT_EQ(ReadFile(Work("Quorilan_Update.exe")), "new data");

    // Once the entry names bin\Quorilan_Update, it does match the running program, so the old copy
    // is moved to bin/Del.TMP.
    Publish("bin\\Quorilan_Update|update/Quorilan_Update|S\n");
    status = Run("", "bin/Quorilan_Update");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(ReadFile(Work("bin/Quorilan_Update")), m_new);
    EXPECT_EQ(ReadFile(Work("bin/Del.TMP")), m_original);
    EXPECT_NE(ManagerLog().find(" kept as "), std::string::npos);
}

TEST_F(SelfUpdateTest, ASecondUpdaterEndsAtOnceAndTouchesNothing) {
    // At 256 KiB a second, 768 KiB takes about three seconds, which keeps the first run busy while
    // the second one starts.
    WriteFileAt(m_root + "/slow/big.dat", std::string(768 * 1024, 'b'), kNew);
    Publish("big.dat|slow/big.dat|F\nQuorilan_Update|update/Quorilan_Update|S\n");
    pid_t first = Start();
    // Waiting for this log line makes sure the first run is well into its download before the
    // second run starts.
    ASSERT_TRUE(WaitForText(Work("NetDownLoader.log"), "Local File open OK : big.dat", 30000));
    std::string logBefore = ManagerLog();
    // The errors file is kept outside the working folder, so it does not mix with the files this
    // test checks.
    std::string errors = m_work + "/../second.err";
    int status = WaitForExitOrKill(Start("", "./Quorilan_Update", {}, errors));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // An exit status of 3, together with the lock file named on standard error, is how the refused
    // second run shows itself.
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_NE(ReadFile(errors).find("Quorilan_Update.lock"), std::string::npos);
    // The first run's log was neither emptied nor written by the second.
    EXPECT_EQ(ManagerLog().compare(0, logBefore.size(), logBefore), 0);

    status = WaitForExitOrKill(first);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadFile(Work("big.dat")).size(), 768u * 1024u);
    EXPECT_EQ(ReadFile(Work("Quorilan_Update")), m_new);
    EXPECT_EQ(ReadFile(Work("Del.TMP")), m_original);
    std::string log = ManagerLog();
    // When find and rfind agree, the config line appears at most once, so the second run did not
    // log its own config load.
    EXPECT_EQ(log.find("LoadConfig : Config File"), log.rfind("LoadConfig : Config File"));
}

// The new file reaches the disk before it takes the module's name, and the name change after.
TEST_F(SelfUpdateTest, DownloadIsFlushedBeforeAndAfterTheRename) {
    // system returns nonzero when strace is absent or cannot trace here, for example when tracing
    // is not permitted.
    if (system("strace -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is missing or may not trace here";
    Publish("data.txt|update/data.txt|F\n");
    std::string trace = m_work + "/../trace.txt";
    int status = WaitForExitOrKill(
        Start("", "./Quorilan_Update",
              {"strace", "-f", "-qq", "-o", trace, "-e", "trace=openat,fsync,rename,renameat,renameat2"}));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(ReadFile(Work("data.txt")), "new data");
    std::istringstream lines(ReadFile(trace));
    std::string line;
    // The descriptor an openat line returned.
    auto result = [](const std::string& text) { return text.substr(text.rfind("= ") + 2); };
    std::string tempFd;
    std::string folderFd;
    // The states must be matched in this order: create the temp file, sync it, rename it to
    // data.txt, open the folder, sync the folder. Events that appear out of order leave the state
    // short of Done, and the test fails.
    enum { Open, Sync, Rename, Folder, FolderSync, Done } state = Open;
    while (state != Done && std::getline(lines, line)) {
        // Failed opens ("= -1 ...") are skipped, so their result is never taken as a descriptor.
        bool opens = line.find("openat(") != std::string::npos && line.find(" = -1") == std::string::npos;
        if (state == Open && opens && line.find("\"data.txt.~download\"") != std::string::npos &&
            line.find("O_EXCL") != std::string::npos) {
            tempFd = result(line);
            state = Sync;
        } else if (state == Sync && line.find("fsync(" + tempFd + ")") != std::string::npos) {
            state = Rename;
        } else if (state == Rename && line.find("rename") != std::string::npos &&
                   line.find("\"data.txt.~download\"") != std::string::npos &&
                   line.find("\"data.txt\"") != std::string::npos) {
            state = Folder;
        } else if (state == Folder && opens && line.find("O_DIRECTORY") != std::string::npos) {
            folderFd = result(line);
            state = FolderSync;
        } else if (state == FolderSync && line.find("fsync(" + folderFd + ")") != std::string::npos) {
            state = Done;
        }
    }
    EXPECT_EQ(state, Done) << ReadFile(trace);
}

} // namespace
} // namespace qvpn::test
