// Two launchers of one user at once: the second waits for the first one's seeding to end instead of
// copying over it, and several started together all start a client from a whole folder.
#include "tests/launcher/LauncherFixture.h"
#include "tests/support/TestEnv.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sched.h>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace qvpn::test {
namespace {

namespace fs = std::filesystem;

int64_t MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Whether the kernel lists process `pid` as blocked waiting for a flock ("-> FLOCK ... <pid> ...").
bool WaitsForALock(int pid) {
    std::istringstream locks(ReadFile("/proc/locks"));
    std::string line;
    std::string needle = " " + std::to_string(pid) + " ";
    while (std::getline(locks, line))
        if (line.find("-> FLOCK") != std::string::npos && line.find(needle) != std::string::npos)
            return true;
    return false;
}

TEST(LauncherLockTest, WaitsWhileAnotherLauncherSeeds) {
    LauncherFixture launcher;
    std::string user = LauncherFixture::UserFolder();
    fs::create_directories(user);
    int held = open((user + "/.seed.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    ChildProcess child;
    std::string output = MakeTempDir("out") + "/launcher.out";
    launcher.Start(child, output);
    bool waiting = false;
    for (int64_t deadline = MonotonicMs() + 20000; !waiting && child.Running() && MonotonicMs() < deadline;
         sched_yield())
        waiting = WaitsForALock(child.Pid());
    ASSERT_TRUE(waiting) << "the launcher did not wait for the lock: " << ReadFile(output);
    EXPECT_FALSE(fs::exists(user + "/package-version"));
    EXPECT_FALSE(fs::exists(user + "/Quorilan VPN"));

    close(held);
    ASSERT_TRUE(child.Wait(60000)) << ReadFile(output);
    ASSERT_TRUE(WIFEXITED(child.Status()) && WEXITSTATUS(child.Status()) == 0) << ReadFile(output);
    ExpectSeeded(user, "1.0.0\n");
    EXPECT_EQ(launcher.Mark(), user + " \n");
}

TEST(LauncherLockTest, SeveralAtOnceAllStartFromAWholeFolder) {
    LauncherFixture launcher;
    // Large enough that copying takes a while and the starts overlap.
    std::string large(16 * 1024 * 1024, 'x');
    for (size_t i = 0; i < large.size(); i += 4096)
        large[i] = static_cast<char>('a' + i / 4096 % 26);
    launcher.prefix.Put("res/large.dat", large, 0644, 1700000000);
    std::string user = LauncherFixture::UserFolder();
    std::string outputs = MakeTempDir("out");
    constexpr int kCount = 4;
    ChildProcess children[kCount];
    for (int i = 0; i < kCount; ++i)
        launcher.Start(children[i], outputs + "/" + std::to_string(i));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_TRUE(children[i].Wait(60000));
        EXPECT_TRUE(WIFEXITED(children[i].Status()) && WEXITSTATUS(children[i].Status()) == 0)
            << ReadFile(outputs + "/" + std::to_string(i));
    }
    ExpectSeeded(user, "1.0.0\n");
    EXPECT_EQ(ReadFile(user + "/res/large.dat"), large);
    std::string expected;
    for (int i = 0; i < kCount; ++i)
        expected += user + " \n";
    EXPECT_EQ(launcher.Mark(), expected);
}

} // namespace
} // namespace qvpn::test
