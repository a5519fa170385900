#pragma once
// One program started by a test (fork and exec), in its own process group, with the environment,
// working folder, input and limits the test gives it, waited for with a deadline.

#include <string>
#include <utility>
#include <vector>

namespace qvpn::test {

struct ChildOptions {
    std::string workDir;                                  // else ours
    std::vector<std::pair<std::string, std::string>> env; // set in the child only
    std::string outputPath;                               // standard output and error, else /dev/null
    std::string input;                                    // its standard input, else /dev/null
    long long fileSizeLimit = 0;                          // RLIMIT_FSIZE when above 0
    int passFd = -1;                                      // handed on as descriptor 3
};

// Makes this process inherit the orphans of its descendants, so that a program started detached (double
// fork) stays visible as a child of ours, running or ended.
void AdoptOrphans();
// The pids of this process's children, also of those that ended and were not reaped, in order.
std::vector<int> ChildPids();

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv (argv[0] a path or a name on PATH); false, with the reason in Error(), when the
    // program could not be started.
    bool Start(const std::vector<std::string>& argv, const ChildOptions& options = {});
    // Waits up to `timeoutMs` for it to end; true with Status() set when it did.
    bool Wait(int timeoutMs);
    // Its wait status once it ended.
    int Status() const { return m_status; }
    bool Running() const;
    // SIGTERM to its group, then SIGKILL when it has not ended within `graceMs`.
    void Stop(int graceMs = 5000);
    // SIGKILL to its group, and reaped.
    void Kill();
    int Pid() const { return m_pid; }
    const std::string& Error() const { return m_error; }

private:
    int m_pid = -1;
    int m_status = -1;
    std::string m_error;
};

} // namespace qvpn::test
