#pragma once
// A real FTP server for the tests and benchmarks: pyftpdlib (Debian's own interpreter) serving a folder
// on a free loopback port, active mode allowed.

#include "tests/support/ServerProcess.h"

#include <string>

namespace qvpn::test {

class FtpServer {
public:
    // With `debug`, every command the server receives is in its log.
    bool Start(const std::string& root, const std::string& user, const std::string& password,
               std::string* error, bool debug = false);
    void Stop() { m_process.Stop(); }
    void Kill() { m_process.Kill(); }
    int Port() const { return m_process.Port(); }
    const std::string& LogPath() const { return m_log; }

private:
    bool StartOn(int port, const std::string& root, const std::string& user, const std::string& password,
                 std::string* error, bool debug);
    ServerProcess m_process;
    std::string m_log;
};

} // namespace qvpn::test
