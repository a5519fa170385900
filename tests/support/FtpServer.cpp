#include "tests/support/FtpServer.h"

#include "tests/support/TestFiles.h"

namespace qvpn::test {

// A port found free may be taken by a parallel test before the server binds it; pyftpdlib then ends,
// and it is tried again on another one.
bool FtpServer::Start(const std::string& root, const std::string& user, const std::string& password,
                      std::string* error, bool debug) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (StartOn(FreeLoopbackPort(), root, user, password, error, debug))
            return true;
    }
    return false;
}

bool FtpServer::StartOn(int port, const std::string& root, const std::string& user,
                        const std::string& password, std::string* error, bool debug) {
    m_log = MakeTempDir("ftp") + "/ftp.log";
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     "-m",
                                     "pyftpdlib",
                                     "-i",
                                     "127.0.0.1",
                                     "-p",
                                     std::to_string(port),
                                     "-d",
                                     root,
                                     "-u",
                                     user,
                                     "-P",
                                     password};
    if (debug)
        argv.push_back("-D");
    if (!m_strCert.empty()) {
        argv = {"/usr/bin/python3", QVPN_FTPS_SERVER, "127.0.0.1", std::to_string(port), root, user,
                password,           m_strCert,        m_strKey};
        if (debug)
            argv.push_back("--debug");
    }
    // pyftpdlib says so once it listens on its port.
    std::string listening =
        std::string(m_strCert.empty() ? "starting FTP server" : "starting FTP+SSL server") +
        " on 127.0.0.1:" + std::to_string(port);
    if (!m_process.Start(argv, port, ServerReady::OutputSays(listening), "", m_log)) {
        *error = m_process.Error() + ": " + ReadFile(m_log);
        return false;
    }
    return true;
}

} // namespace qvpn::test
