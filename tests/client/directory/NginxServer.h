#pragma once
// A real nginx for the tests, on a free loopback port with a generated configuration, serving a
// folder of files to GET and POST (nginx answers POST to a static file with 405; the error page
// turns that into the file). Gzip is on for HTTP/1.0 clients too.

#include "tests/support/ServerProcess.h"

#include <string>

namespace qvpn::test {

class NginxServer {
public:
    // Starts nginx over `root`, keeping its own files in `workDir` (a new temporary folder of the
    // test when empty); false, with the reason in Error(), when it cannot.
    bool Start(const std::string& root, const std::string& workDir = "");
    int Port() const { return m_server.Port(); }
    std::string Url(const std::string& path = "") const;
    const std::string& Error() const { return m_error; }
    static std::string Binary();

private:
    ServerProcess m_server;
    std::string m_error;
};

} // namespace qvpn::test
