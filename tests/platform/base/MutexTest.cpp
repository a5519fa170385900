/*
 * Checks named mutexes used to keep a single running copy. It covers ownership seen across
 * processes through the mutex_holder helper, release when the owner is killed with SIGKILL,
 * re-entry by the owning thread while other threads time out, and no lock kept alive by a program
 * started while it was held. StartHolder forks, execs the helper and reads its first line from a
 * pipe, so each test knows the helper's state before going on.
 */
#include "platform/base/Handle.h"
#include "platform/base/LastError.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestEnv.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Starts mutex_holder for `name` and returns its pid once it has said what it got.
pid_t StartHolder(const std::string& name, std::string& said) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // The helper's stdout becomes the pipe's write end, so its "held" or "busy" line reaches
        // the parent.
        dup2(out[1], 1);
        close(out[0]);
        std::string exe = qvpn::test::HelperDir() + "/mutex_holder";
        execl(exe.c_str(), exe.c_str(), name.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Closing the parent's write end lets read return 0 if the child exits without writing,
    // instead of blocking forever.
    close(out[1]);
    char buf[16] = {};
    // One read is enough for the short line the helper flushes right away.
    ssize_t n = read(out[0], buf, sizeof buf - 1);
    close(out[0]);
    said = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    return pid;
}

TEST(SingleInstance, HeldAcrossProcessesAndFreeAfterKill9) {
    const std::string name = "Quorilan VPN";
    std::string said;
    pid_t holder = StartHolder(name, said);
    ASSERT_EQ(said, "held\n");

    HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(h, nullptr);
    // A zero timeout only polls, so WAIT_TIMEOUT means another process holds the mutex.
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the first copy holds it";

    std::string second;
    pid_t other = StartHolder(name, second);
    EXPECT_EQ(second, "busy\n");
    // The busy helper exits on its own, so waiting here reaps it.
    waitpid(other, nullptr, 0);

    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    // The killed owner never released the mutex, yet it must be free once the holder has been
    // reaped.
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "free once its owner is gone";
    EXPECT_TRUE(ReleaseMutex(h));
    EXPECT_TRUE(CloseHandle(h));
}

TEST(SingleInstance, OwnerKeepsItAndOtherThreadsWait) {
    HANDLE a = CreateMutexA(nullptr, TRUE, "guard-a");
    ASSERT_NE(a, nullptr);
    HANDLE again = CreateMutexA(nullptr, FALSE, "guard-a");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(again, 0), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the owner may take it again";
    DWORD fromOtherThread = 0;
    // The 50 ms wait from another thread must time out, because this thread owns the mutex.
    std::thread([&] { fromOtherThread = WaitForSingleObject(again, 50); }).join();
    EXPECT_EQ(fromOtherThread, static_cast<DWORD>(WAIT_TIMEOUT));
    // This thread took ownership twice, once by creating with TRUE and once through the wait. Two
    // releases are needed before another thread can take it.
    EXPECT_TRUE(ReleaseMutex(again));
    EXPECT_TRUE(ReleaseMutex(a));
    std::thread([&] { fromOtherThread = WaitForSingleObject(again, 50); }).join();
    EXPECT_EQ(fromOtherThread, static_cast<DWORD>(WAIT_OBJECT_0)) << "released; the thread ended holding it";
    CloseHandle(again);
    CloseHandle(a);
}

TEST(SingleInstance, NotInheritedByStartedPrograms) {
    HANDLE h = CreateMutexA(nullptr, FALSE, "inherit-check");
    ASSERT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // A program that runs until it is killed; Start returns once it is running.
    qvpn::test::ChildProcess child;
    ASSERT_TRUE(child.Start({"tail", "-f", "/dev/null"})) << child.Error();
    CloseHandle(h); // drops our lock; a descriptor leaked into the child would keep it held
    std::string said;
    // Had the mutex stayed held through the child, the helper would print "busy".
    pid_t holder = StartHolder("inherit-check", said);
    EXPECT_EQ(said, "held\n");
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    child.Kill();
}

} // namespace
