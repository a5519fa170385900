#pragma once
// Runs a real server program for a test: on a free loopback port, waited for until it says it is
// ready, stopped (SIGTERM, then SIGKILL) when the object goes.

#include "tests/support/ChildProcess.h"

#include <string>
#include <vector>

namespace qvpn::test {

// A TCP port on 127.0.0.1 that nobody listens on right now.
int FreeLoopbackPort();

// True when something accepts connections on 127.0.0.1:port.
bool PortAccepts(int port);

// What tells that a server listens: a file it writes only then (nginx's pid file), or a line in
// its output.
struct ServerReady {
    static ServerReady FileAppears(std::string path) { return {std::move(path), {}}; }
    static ServerReady OutputSays(std::string text) { return {{}, std::move(text)}; }
    std::string file;
    std::string output;
};

class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts argv (argv[0] a path or a name on PATH) with the given working folder and waits up to
    // `timeoutMs` for `ready`, after which `port` must accept. Output goes to `logPath` (needed
    // when the output tells readiness). False, with the reason in Error(), when it does not come up.
    bool Start(const std::vector<std::string>& argv, int port, const ServerReady& ready,
               const std::string& workDir = "", const std::string& logPath = "", int timeoutMs = 10000);
    // Stops it and waits for it to end.
    void Stop();
    // Sends SIGKILL and reaps it.
    void Kill();
    bool Running() const { return m_process.Running(); }
    int Pid() const { return m_process.Pid(); }
    int Port() const { return m_port; }
    const std::string& Error() const { return m_error; }

private:
    ChildProcess m_process;
    int m_port = 0;
    std::string m_error;
};

} // namespace qvpn::test
