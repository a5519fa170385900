// The real Quorilan_Update program, offscreen: a second copy in a working folder whose lock is
// held ends at once and touches nothing; a build that trusts the demo key says so in its log.
#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace qvpn::test;

class ProgramLockTest : public testing::Test {
protected:
    void SetUp() override {
        m_work = MakeTempDir("work");
        std::filesystem::copy_file(QVPN_UPDATER_PROGRAM, m_work + "/Quorilan_Update");
    }
    int Run() {
        std::string errors = m_work + "/../stderr.txt";
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(m_work.c_str()) != 0)
                _exit(126);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0)
                dup2(err, 2);
            execl("./Quorilan_Update", "./Quorilan_Update", "missing.ini", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = WaitForExitOrKill(pid);
        m_errors = ReadFile(errors);
        return status;
    }
    std::string m_work;
    std::string m_errors;
};

TEST_F(ProgramLockTest, SecondCopyEndsAtOnceAndTouchesNothing) {
    int lock = open((m_work + "/Quorilan_Update.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    WriteFile(m_work + "/Del.TMP", "the first run's rollback copy");
    int status = Run();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(m_errors.find("another update run holds Quorilan_Update.lock"), std::string::npos) << m_errors;
    EXPECT_FALSE(std::filesystem::exists(m_work + "/Quorilan_Update.log"));
    EXPECT_FALSE(std::filesystem::exists(m_work + "/NetDownLoader.log"));
    EXPECT_EQ(ReadFile(m_work + "/Del.TMP"), "the first run's rollback copy");

    // Once the lock is free the program runs: it clears Del.TMP and logs its demo-key trust.
    close(lock);
    status = Run();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_FALSE(std::filesystem::exists(m_work + "/Del.TMP"));
    std::string log = ReadFile(m_work + "/Quorilan_Update.log");
    std::string demoKey = QVPN_DEMO_KEY;
    demoKey = ReadFile(demoKey.substr(0, demoKey.size() - 4) + ".pub");
    demoKey = demoKey.substr(demoKey.find('\n') + 1, 64); // after its comment line
    ASSERT_EQ(demoKey.size(), 64u);
    bool trusted = std::string(QVPN_TRUSTED_KEYS).find(demoKey) != std::string::npos;
    EXPECT_EQ(log.find("|  1 |  CAULMgr |\tCAULMgr : ERROR, this updater trusts the demo publisher key") !=
                  std::string::npos,
              trusted)
        << log;
}

} // namespace
