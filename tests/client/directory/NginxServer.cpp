/*
 * Runs nginx as a test web server for a directory on a free loopback port. Start finds the binary
 * and writes a config that keeps the process in the foreground and keeps every pid, log and temp
 * path inside the work directory. It then launches the process through m_server and checks that it
 * kept its port, trying up to five ports.
 */
#include "tests/client/directory/NginxServer.h"

#include "tests/support/TestEnv.h"

#include <chrono>
#include <thread>
#include <unistd.h>

namespace qvpn::test {

namespace {

// gzip compresses XML and text of any size, also for HTTP/1.0 requests. error_page 405 =200 $uri
// answers a POST to a static file with the file and status 200.
std::string Config(const std::string& dir, const std::string& root, int port) {
    std::string c;
    c += "daemon off;\nmaster_process off;\nworker_processes 1;\n";
    c += "pid " + dir + "/nginx.pid;\nerror_log " + dir + "/error.log;\n";
    c += "events { worker_connections 64; }\n";
    c += "http {\n  access_log off;\n";
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        c += std::string("  ") + temp + "_temp_path " + dir + "/" + temp + ";\n";
    c += "  types { text/xml xml; text/plain txt; }\n  default_type application/octet-stream;\n";
    c += "  gzip on; gzip_http_version 1.0; gzip_min_length 1; gzip_types text/xml text/plain;\n";
    c += "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    root " + root + ";\n";
    c += "    error_page 405 =200 $uri;\n  }\n}\n";
    return c;
}

} // namespace

// Returns the first executable of two fixed paths, or empty when neither is executable.
std::string NginxServer::Binary() {
    for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx"})
        if (access(path, X_OK) == 0)
            return path;
    return std::string();
}

bool NginxServer::Start(const std::string& root, const std::string& workDir) {
    std::string nginx = Binary();
    if (nginx.empty()) {
        m_error = "nginx is not installed";
        return false;
    }
    std::string dir = workDir.empty() ? MakeTempDir("nginx") : workDir;
    // The free port may be taken by someone else before nginx binds it: nginx then ends at once and
    // whatever took the port answers instead. Try again on another port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int port = FreeLoopbackPort();
        WriteFile(dir + "/nginx.conf", Config(dir, root, port));
        // Emptied on each attempt so the bind() check reads only this attempt's messages.
        WriteFile(dir + "/error.log", "");
        if (!m_server.Start({nginx, "-p", dir, "-e", dir + "/error.log", "-c", dir + "/nginx.conf"}, port,
                            dir, dir + "/output.log")) {
            m_error = m_server.Error() + ": " + ReadFile(dir + "/error.log") + ReadFile(dir + "/output.log");
            continue;
        }
        // A short wait gives nginx time to fail its bind and exit before it is checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (m_server.Running() && ReadFile(dir + "/error.log").find("bind()") == std::string::npos)
            return true;
        m_error = "nginx did not keep its port: " + ReadFile(dir + "/error.log");
        m_server.Stop();
    }
    // After five failures, m_error holds the reason for the last one.
    return false;
}

std::string NginxServer::Url(const std::string& path) const {
    // path is appended after a slash, so a path with its own leading slash yields two.
    return "http://127.0.0.1:" + std::to_string(Port()) + "/" + path;
}

} // namespace qvpn::test
