/*
 * Starts a server program through ChildProcess and decides whether it came up. It waits for the
 * readiness sign (a file, or a line in the log) while watching the child's pid, then checks that
 * the child still runs and that the port accepts a connection. A failure after the child has
 * started stores a reason in m_error and kills the child.
 */
#include "tests/support/ServerProcess.h"

#include "tests/support/Waiting.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvpn::test {

// Binding to port 0 lets the kernel pick an unused port, which getsockname reads back. The socket
// is closed at once, so the port is only known to be free at this moment. Returns 0 when bind or
// getsockname fails.
int FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

bool PortAccepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

ServerProcess::~ServerProcess() {
    Stop();
}

bool ServerProcess::Start(const std::vector<std::string>& argv, int port, const ServerReady& ready,
                          const std::string& workDir, const std::string& logPath, int timeoutMs) {
    // Stopping first means a second Start on the same object does not leave the earlier child
    // running.
    Stop();
    m_port = port;
    if (!ready.output.empty() && logPath.empty()) {
        m_error = "a server whose output tells readiness needs a log file";
        return false;
    }
    ChildOptions options;
    options.workDir = workDir;
    options.outputPath = logPath;
    if (!m_process.Start(argv, options)) {
        m_error = m_process.Error();
        return false;
    }
    bool up = ready.output.empty() ? WaitForFile(ready.file, timeoutMs, m_process.Pid())
                                   : WaitForText(logPath, ready.output, timeoutMs, m_process.Pid());
    if (!up) {
        m_error = m_process.Running() ? "server " + argv[0] + " did not get ready in time"
                                      : "server " + argv[0] + " exited before it listened";
        Kill();
        return false;
    }
    if (!m_process.Running()) {
        m_error = "server " + argv[0] + " exited after it said it was ready";
        Kill();
        return false;
    }
    if (!PortAccepts(port)) {
        m_error = "server " + argv[0] + " is ready but does not listen on port " + std::to_string(port);
        Kill();
        return false;
    }
    return true;
}

void ServerProcess::Stop() {
    m_process.Stop();
}

void ServerProcess::Kill() {
    m_process.Kill();
}

} // namespace qvpn::test
