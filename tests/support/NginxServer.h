#pragma once
// A real nginx for the tests and benchmarks, on a free loopback port with a generated configuration.
// Besides the files of its root it serves "/nolen/..." without Content-Length, "/slow/..." at a
// limited rate, "/moved" as a redirect to "/update/a.bin" and "/tohttp" as one to it over plain http;
// it logs one line per request.

#include "tests/support/ServerProcess.h"

#include <string>

namespace qvpn::test {

struct NginxOptions {
    int slowRate = 256 * 1024;    // bytes per second under /slow/
    bool gzip = false;            // gzip text/xml and text/plain, also for HTTP/1.0 clients
    bool postGetsTheFile = false; // POST to a static file answers with the file (else 405)
    bool accessLog = true;        // off for benchmarks, where writing it would be measured too
    std::string workDir;          // its own files; a new folder of the test when empty
    std::string tlsCertificate;   // with tlsKey (PEM files): it speaks only TLS, and Url() is https
    std::string tlsKey;
};

class NginxServer {
public:
    // Serves `root`; false, with the reason in `error`, when nginx does not come up.
    bool Start(const std::string& root, std::string* error, const NginxOptions& options = {});
    void Stop() { m_process.Stop(); }
    // Kills it at once, in the middle of whatever it sends.
    void Kill() { m_process.Kill(); }
    int Port() const { return m_process.Port(); }
    std::string Url(const std::string& path = "") const;
    // One line per request: request line, agent, accept, cache-control, pragma, connection serial.
    std::string AccessLog() const;
    static std::string Binary();

private:
    bool StartOn(int port, const std::string& root, std::string* error, const NginxOptions& options);
    ServerProcess m_process;
    std::string m_dir;
    bool m_bTls = false;
};

} // namespace qvpn::test
