#include "tests/client/directory/NginxServer.h"

#include "tests/support/TestEnv.h"

#include <unistd.h>

namespace qvpn::test {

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
    int port = FreeLoopbackPort();
    std::string conf =
        "daemon off;\nmaster_process off;\nworker_processes 1;\n"
        "pid " +
        dir + "/nginx.pid;\nerror_log " + dir +
        "/error.log;\n"
        "events { worker_connections 64; }\n"
        "http {\n"
        "  access_log off;\n"
        "  client_body_temp_path " +
        dir +
        "/body;\n"
        "  proxy_temp_path " +
        dir +
        "/proxy;\n"
        "  fastcgi_temp_path " +
        dir +
        "/fastcgi;\n"
        "  uwsgi_temp_path " +
        dir +
        "/uwsgi;\n"
        "  scgi_temp_path " +
        dir +
        "/scgi;\n"
        "  types { text/xml xml; text/plain txt; }\n"
        "  default_type application/octet-stream;\n"
        "  gzip on; gzip_http_version 1.0; gzip_min_length 1; gzip_types text/xml text/plain;\n"
        "  server {\n"
        "    listen 127.0.0.1:" +
        std::to_string(port) +
        ";\n"
        "    root " +
        root +
        ";\n"
        "    error_page 405 =200 $uri;\n"
        "  }\n"
        "}\n";
    WriteFile(dir + "/nginx.conf", conf);
    if (!m_server.Start({nginx, "-p", dir, "-e", dir + "/error.log", "-c", dir + "/nginx.conf"}, port, dir,
                        dir + "/output.log")) {
        m_error = m_server.Error() + ": " + ReadFile(dir + "/error.log") + ReadFile(dir + "/output.log");
        return false;
    }
    return true;
}

std::string NginxServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(Port()) + "/" + path;
}

} // namespace qvpn::test
