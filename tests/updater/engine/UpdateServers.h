#pragma once
// The real update servers for the updater's tests: nginx serving a folder over HTTP and pyftpdlib
// serving one over FTP (active mode allowed), each on a free loopback port.

#include "tests/support/ServerProcess.h"

#include <string>

namespace qvpn::test {

class NginxServer {
public:
    // Serves `root`; "/nolen/..." comes without Content-Length, "/slow/..." at `slowRate` bytes/s.
    bool Start(const std::string& root, std::string* error, int slowRate = 256 * 1024);
    void Stop() { m_process.Stop(); }
    int Port() const { return m_process.Port(); }
    ServerProcess& Process() { return m_process; }
    // One line per request: request line, agent, accept, cache-control, pragma, connection serial.
    std::string AccessLog() const;

private:
    bool StartOn(int port, const std::string& root, std::string* error, int slowRate);
    ServerProcess m_process;
    std::string m_dir;
};

class FtpServer {
public:
    // With `debug`, every command the server receives is in its log.
    bool Start(const std::string& root, const std::string& user, const std::string& password,
               std::string* error, bool debug = false);
    void Stop() { m_process.Stop(); }
    int Port() const { return m_process.Port(); }
    ServerProcess& Process() { return m_process; }
    const std::string& LogPath() const { return m_log; }

private:
    bool StartOn(int port, const std::string& root, const std::string& user, const std::string& password,
                 std::string* error, bool debug);
    ServerProcess m_process;
    std::string m_log;
};

// Sets a file's modification time (seconds since 1970, UTC).
void SetFileTime(const std::string& path, long long seconds);
// Writes `content` and sets the file's modification time.
void WriteFileAt(const std::string& path, const std::string& content, long long seconds);

} // namespace qvpn::test
