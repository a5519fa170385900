#include "tests/support/NginxServer.h"

#include "tests/support/TestFiles.h"

#include <unistd.h>

namespace qvpn::test {

namespace {

std::string Config(const std::string& dir, const std::string& root, int port, const NginxOptions& options) {
    std::string c = "daemon off;\nmaster_process off;\nworker_processes 1;\n";
    c += "pid " + dir + "/nginx.pid;\nerror_log " + dir + "/error.log;\n";
    c += "events { worker_connections 64; }\nhttp {\n";
    c += "  log_format probe '$request|$http_user_agent|$http_accept|$http_cache_control|$http_pragma|"
         "$connection';\n";
    c += options.accessLog ? "  access_log " + dir + "/access.log probe;\n" : "  access_log off;\n";
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        c += std::string("  ") + temp + "_temp_path " + dir + "/" + temp + ";\n";
    c += "  types { text/xml xml; text/plain txt; }\n  default_type application/octet-stream;\n";
    c += "  keepalive_requests 10000;\n  sendfile on;\n";
    if (options.gzip)
        c += "  gzip on; gzip_http_version 1.0; gzip_min_length 1; gzip_types text/xml text/plain;\n";
    bool tls = !options.tlsCertificate.empty();
    c += "  server {\n    listen 127.0.0.1:" + std::to_string(port) + (tls ? " ssl" : "") + ";\n    root " +
         root + ";\n";
    if (tls)
        c += "    ssl_certificate " + options.tlsCertificate + ";\n    ssl_certificate_key " +
             options.tlsKey + ";\n    ssl_protocols TLSv1.2 TLSv1.3;\n";
    if (options.postGetsTheFile)
        c += "    error_page 405 =200 $uri;\n";
    // A filter that changes nothing, but makes nginx drop Content-Length.
    c += "    location /nolen/ { sub_filter_types *; sub_filter_once off; sub_filter 'zz' 'zz'; }\n";
    c += "    location /slow/ { limit_rate " + std::to_string(options.slowRate) + "; }\n";
    c += "    location = /moved { return 301 /update/a.bin; }\n";
    // Redirects off HTTP, which the updater must not follow.
    c += "    location = /toftp { return 302 ftp://127.0.0.1:" + std::to_string(port) + "/update/a.bin; }\n";
    c += "    location = /tofile { return 302 file:///etc/passwd; }\n";
    // Out of TLS into the clear, on the same port (where nginx would answer with an error page).
    c +=
        "    location = /tohttp { return 302 http://127.0.0.1:" + std::to_string(port) + "/update/a.bin; }\n";
    c += "  }\n}\n";
    return c;
}

} // namespace

std::string NginxServer::Binary() {
    for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx"})
        if (access(path, X_OK) == 0)
            return path;
    return std::string();
}

// A port found free may be taken by a parallel test before the server binds it; nginx then ends, and
// it is tried again on another one.
bool NginxServer::Start(const std::string& root, std::string* error, const NginxOptions& options) {
    if (Binary().empty()) {
        *error = "nginx is not installed (tools/setup.sh installs nginx-light)";
        return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (StartOn(FreeLoopbackPort(), root, error, options))
            return true;
    }
    return false;
}

bool NginxServer::StartOn(int port, const std::string& root, std::string* error,
                          const NginxOptions& options) {
    std::string dir = options.workDir.empty() ? MakeTempDir("nginx") : options.workDir;
    m_dir = dir;
    m_bTls = !options.tlsCertificate.empty();
    std::string conf = dir + "/nginx.conf";
    unlink((dir + "/nginx.pid").c_str());
    WriteFile(conf, Config(dir, root, port, options));
    WriteFile(dir + "/error.log", "");
    // nginx writes its pid file only after it has bound its port.
    if (!m_process.Start({Binary(), "-e", dir + "/error.log", "-p", dir, "-c", conf}, port,
                         ServerReady::FileAppears(dir + "/nginx.pid"), dir, dir + "/stdout.log")) {
        *error = m_process.Error() + ": " + ReadFile(dir + "/error.log") + ReadFile(dir + "/stdout.log");
        return false;
    }
    return true;
}

std::string NginxServer::Url(const std::string& path) const {
    return std::string(m_bTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port()) + "/" + path;
}

std::string NginxServer::AccessLog() const {
    return ReadFile(m_dir + "/access.log");
}

} // namespace qvpn::test
