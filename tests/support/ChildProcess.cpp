/*
 * Starts a test's program with fork and exec in its own process group, and tracks it until it is
 * reaped. Start builds the argument and environment arrays before forking, so the child only
 * rearranges descriptors, sets limits and execs. A close-on-exec report pipe tells the parent
 * whether exec worked. Wait, Running, Stop and Kill share m_pid, which is -1 once the child is
 * reaped. AdoptOrphans and ChildPids let a test see descendants that detached from it.
 */
#include "tests/support/ChildProcess.h"

#include "tests/support/Waiting.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvpn::test {

// With this flag set, orphaned descendants are reparented to this process rather than to init.
void AdoptOrphans() {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

// Each thread lists its own children, so every task's file is read. An unreadable task folder
// leaves the list empty rather than throwing.
std::vector<int> ChildPids() {
    std::vector<int> pids;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(task.path() / "children");
        int pid;
        while (in >> pid)
            pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

ChildProcess::~ChildProcess() {
    Stop();
}

// Any earlier child is stopped first, so one object never tracks two pids.
bool ChildProcess::Start(const std::vector<std::string>& argv, const ChildOptions& options) {
    Stop();
    m_status = -1;
    m_error.clear();
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The child's environment is made here: between fork and exec only async-signal-safe calls.
    std::vector<std::string> env;
    // Inherited entries that options.env overrides are dropped so no name appears twice:
    // PATH=/usr/bin with {"PATH","/opt"} leaves only PATH=/opt.
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [key, value] : options.env)
            replaced = replaced || key == name;
        if (!replaced)
            env.push_back(entry);
    }
    for (const auto& [key, value] : options.env)
        env.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int input[2] = {-1, -1};
    int report[2];
    // The input pipe exists only when there is input. Both pipes are close-on-exec, so the program
    // keeps only the copies dup2 puts on 0.
    if (pipe2(report, O_CLOEXEC) != 0 || (!options.input.empty() && pipe2(input, O_CLOEXEC) != 0)) {
        m_error = "pipe failed";
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        m_error = "fork failed";
        return false;
    }
    if (pid == 0) {
        setpgid(0, 0);
        // dup2 onto 3 and clearing FD_CLOEXEC keep descriptor 3 open across exec, also when passFd
        // is already 3.
        if (options.passFd >= 0) {
            dup2(options.passFd, 3);
            fcntl(3, F_SETFD, 0);
        }
        int in = input[0] >= 0 ? input[0] : open("/dev/null", O_RDONLY);
        dup2(in, 0);
        // Output is appended, and the file is created with mode 0600. Standard output and error
        // share one descriptor.
        int out = options.outputPath.empty()
                      ? open("/dev/null", O_WRONLY)
                      : open(options.outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        // Soft and hard limits are equal, so the program cannot raise its own.
        if (options.fileSizeLimit > 0) {
            struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                                   static_cast<rlim_t>(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The errno of a failed chdir or exec goes to the parent. _exit skips this process's
        // atexit handlers and stdio buffers.
        int err = 0;
        if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0)
            err = errno;
        if (err == 0) {
            execvpe(args[0], args.data(), envp.data());
            err = errno;
        }
        (void)!write(report[1], &err, sizeof err);
        _exit(127);
    }
    // The parent's write end must be closed, or the read below would never see end of file.
    close(report[1]);
    // Closing the write end after the whole input lets the program read end of file.
    if (input[0] >= 0) {
        close(input[0]);
        (void)!write(input[1], options.input.data(), options.input.size());
        close(input[1]);
    }
    m_pid = pid;
    // The report pipe closes on a successful exec and carries errno when it failed.
    int err = 0;
    ssize_t n;
    // A zero-byte read is end of file: exec closed the pipe, so the program is running.
    while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof err)) {
        m_error = "cannot start " + argv[0] + ": " + strerror(err);
        // The child has already called _exit(127), so this reaps it.
        Wait(5000);
        m_pid = -1;
        return false;
    }
    return true;
}

bool ChildProcess::Wait(int timeoutMs) {
    if (m_pid <= 0)
        return true;
    int status = WaitForExit(m_pid, timeoutMs);
    // -1 means the deadline passed. The pid is kept, so a later Wait or Kill can still reap it.
    if (status == -1)
        return false;
    m_status = status;
    m_pid = -1;
    return true;
}

bool ChildProcess::Running() const {
    if (m_pid <= 0)
        return false;
    // waitid with WNOHANG leaves si_pid at 0 while the child runs. WNOWAIT leaves an ended child
    // unreaped, so Wait still gets its status.
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

void ChildProcess::Stop(int graceMs) {
    if (m_pid <= 0)
        return;
    // The child made itself leader of a group with its own pid, so -m_pid reaches its descendants
    // too. The direct signal reaches the child even if no such group exists.
    kill(-m_pid, SIGTERM);
    kill(m_pid, SIGTERM);
    // Kept because Wait resets m_pid to -1.
    pid_t group = m_pid;
    if (!Wait(graceMs))
        Kill();
    kill(-group, SIGKILL); // whatever it left behind in its group
}

void ChildProcess::Kill() {
    if (m_pid <= 0)
        return;
    kill(-m_pid, SIGKILL);
    kill(m_pid, SIGKILL);
    Wait(-1);
}

} // namespace qvpn::test
