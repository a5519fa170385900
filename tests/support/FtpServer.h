#pragma once
// A real FTP server for the tests and benchmarks: pyftpdlib (Debian's own interpreter) serving a folder
// on a free loopback port, active mode allowed; in the clear or, with UseTls, over explicit TLS.

#include "tests/support/ServerProcess.h"

#include <string>

namespace qvpn::test {

class FtpServer {
public:
    // Before Start: speak explicit TLS with this certificate (PEM files) and refuse the clear.
    void UseTls(const std::string& certFile, const std::string& keyFile) {
        m_strCert = certFile;
        m_strKey = keyFile;
    }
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
    std::string m_strCert;
    std::string m_strKey;
};

} // namespace qvpn::test
