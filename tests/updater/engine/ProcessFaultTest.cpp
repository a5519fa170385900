// Runs of the update engine in a process of its own: replacing itself, killed, and limited in the
// size of the files it may write. Every installed module must be the old or the new file.
#include "tests/support/ChildProcess.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"
#include "tests/updater/engine/EngineFixture.h"

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace qvpn::test {
namespace {

constexpr long long kOld = 1262304000;
constexpr long long kNew = 1264914000;

class ProcessFaultTest : public ServedUpdaterTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ServeUpdates(512 * 1024);
    }

    // Starts the runner in the working folder, limited to files of `fileLimit` bytes when given.
    void StartUpdater(ChildProcess& runner, const std::vector<std::string>& args = {}, long fileLimit = 0) {
        ChildOptions options;
        options.workDir = m_work;
        options.env = {{"QVPN_TEST_KEYS", CCodeSignature::ToHex(TestPublicKey())}};
        options.fileSizeLimit = fileLimit;
        std::vector<std::string> argv = {"./Quorilan_Update"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(runner.Start(argv, options)) << runner.Error();
    }
    // Runs it to its end; the exit status as waitpid reports it.
    int RunUpdater(const std::vector<std::string>& args = {}, long fileLimit = 0) {
        ChildProcess runner;
        StartUpdater(runner, args, fileLimit);
        if (!runner.Wait(60000)) {
            ADD_FAILURE() << "the updater did not end";
            runner.Kill();
        }
        return runner.Status();
    }
};

TEST_F(ProcessFaultTest, SelfUpdateReplacesTheUpdaterOnlyWithASignedCopy) {
    std::string original = ReadFile(Work("Quorilan_Update"));
    SignedCopy(QVPN_UPDATER_RUNNER, m_root + "/update/Quorilan_Update");
    WriteFileAt(m_root + "/update/Ver.txt", "Quorilan_Update|update/Quorilan_Update|S\n", kNew);
    int status = RunUpdater();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(ReadFile(Work("Quorilan_Update")), ReadFile(m_root + "/update/Quorilan_Update"));
    EXPECT_NE(ReadFile(Work("Quorilan_Update")), original);
    EXPECT_EQ(ReadFile(Work("Del.TMP")), original);
    EXPECT_NE(ReadFile(Work("Quorilan_Update.log"))
                  .find("DownloadNewFiles : DownloadFile(update/Quorilan_Update->"
                        "Quorilan_Update) OK"),
              std::string::npos);

    // The next start removes the moved-aside copy, also when the run itself fails.
    status = RunUpdater({"missing.ini"});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_FALSE(std::filesystem::exists(Work("Del.TMP")));
    EXPECT_TRUE(std::filesystem::exists(Work("Quorilan_Update")));
}

TEST_F(ProcessFaultTest, UnsignedSelfUpdatePutsTheUpdaterBack) {
    std::string original = ReadFile(Work("Quorilan_Update"));
    WriteFileAt(m_root + "/update/Quorilan_Update", original + "tampered", kNew);
    WriteFileAt(m_root + "/update/Ver.txt", "Quorilan_Update|update/Quorilan_Update|S\n", kNew);
    // A leftover that cannot be deleted (a folder) does not block the run.
    std::filesystem::create_directories(Work("Del.TMP/x"));
    int status = RunUpdater();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(ReadFile(Work("Quorilan_Update")), original);
    std::string log = ReadFile(Work("Quorilan_Update.log"));
    EXPECT_NE(log.find("the code signature of the downloaded file could not be verified"), std::string::npos)
        << log;
    std::filesystem::remove_all(Work("Del.TMP"));
    status = RunUpdater();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(ReadFile(Work("Quorilan_Update")), original);
    EXPECT_FALSE(std::filesystem::exists(Work("Del.TMP")));
    // The copy is checked before the updater is put aside, so there was nothing to put back.
    EXPECT_EQ(ReadFile(Work("Quorilan_Update.log")).find(" kept as "), std::string::npos);
}

TEST_F(ProcessFaultTest, KilledInTheMiddleOfADownloadLeavesTheOldModule) {
    std::string big(3 * 1024 * 1024, 'n');
    WriteFileAt(m_root + "/slow/module.bin", big, kNew);
    WriteFileAt(Work("module.bin"), "old module", kOld);
    WriteFileAt(m_root + "/update/Ver.txt", "module.bin|slow/module.bin\n", kNew);
    ChildProcess runner;
    StartUpdater(runner);
    ASSERT_TRUE(WaitForSize(Work("module.bin.~download"), 1, 10000, runner.Pid()))
        << ReadFile(Work("NetDownLoader.log"));
    runner.Kill();
    ASSERT_TRUE(WIFSIGNALED(runner.Status()));
    EXPECT_TRUE(std::filesystem::exists(Work("module.bin.~download"))); // really killed mid-file
    EXPECT_EQ(ReadFile(Work("module.bin")), "old module");
    // The next run completes it.
    WriteFileAt(m_root + "/update/module.bin", big, kNew);
    WriteFileAt(m_root + "/update/Ver.txt", "module.bin|update/module.bin\n", kNew);
    int status = RunUpdater();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(ReadFile(Work("module.bin")), big);
    EXPECT_FALSE(std::filesystem::exists(Work("module.bin.~download")));
}

TEST_F(ProcessFaultTest, FileSizeLimitIsAWriteErrorNotADeadProcess) {
    WriteFileAt(m_root + "/update/module.bin", std::string(1024 * 1024, 'n'), kNew);
    WriteFileAt(Work("module.bin"), "old module", kOld);
    WriteFileAt(m_root + "/update/Ver.txt", "module.bin|update/module.bin\n", kNew);
    int status = RunUpdater({}, 256 * 1024);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(ReadFile(Work("module.bin")), "old module");
    EXPECT_FALSE(std::filesystem::exists(Work("module.bin.~download")));
    std::string log = ReadFile(Work("NetDownLoader.log"));
    EXPECT_NE(log.find("|\tERROR : Function(CFile::Write) failed , EC=223 ,  \n"), std::string::npos) << log;
    EXPECT_NE(ReadFile(Work("Quorilan_Update.log"))
                  .find("DownloadNewFiles : DownloadFile(update/module.bin->module.bin) ERROR"),
              std::string::npos);
}

} // namespace
} // namespace qvpn::test
