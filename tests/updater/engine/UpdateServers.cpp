#include "tests/updater/engine/UpdateServers.h"

#include "tests/support/TestEnv.h"

#include <filesystem>
#include <sys/stat.h>
#include <utime.h>

namespace qvpn::test {

bool NginxServer::Start(const std::string& root, std::string* error, int slowRate) {
    std::string dir = MakeTempDir("nginx");
    int port = FreeLoopbackPort();
    std::string conf = dir + "/nginx.conf";
    WriteFile(conf,
              "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + dir +
                  "/nginx.pid;\nerror_log " + dir +
                  "/error.log;\nevents { worker_connections 64; }\n"
                  "http {\n  access_log " +
                  dir +
                  "/access.log;\n"
                  "  client_body_temp_path " +
                  dir + "/body;\n  proxy_temp_path " + dir +
                  "/proxy;\n"
                  "  fastcgi_temp_path " +
                  dir + "/fastcgi;\n  uwsgi_temp_path " + dir +
                  "/uwsgi;\n"
                  "  scgi_temp_path " +
                  dir +
                  "/scgi;\n  default_type application/octet-stream;\n"
                  "  keepalive_requests 10000;\n  sendfile on;\n"
                  "  server {\n    listen 127.0.0.1:" +
                  std::to_string(port) + ";\n    root " + root +
                  ";\n"
                  "    location /nolen/ { sub_filter_types *; sub_filter_once off; sub_filter 'zz' 'zz'; }\n"
                  "    location /slow/ { limit_rate " +
                  std::to_string(slowRate) +
                  "; }\n"
                  "  }\n}\n");
    if (!m_process.Start({"nginx", "-e", dir + "/error.log", "-p", dir, "-c", conf}, port, "",
                         dir + "/stdout.log")) {
        *error = m_process.Error() + ": " + ReadFile(dir + "/error.log") + ReadFile(dir + "/stdout.log");
        return false;
    }
    return true;
}

bool FtpServer::Start(const std::string& root, const std::string& user, const std::string& password,
                      std::string* error) {
    int port = FreeLoopbackPort();
    std::string log = MakeTempDir("ftp") + "/ftp.log";
    if (!m_process.Start({"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p",
                          std::to_string(port), "-d", root, "-u", user, "-P", password},
                         port, "", log)) {
        *error = m_process.Error() + ": " + ReadFile(log);
        return false;
    }
    return true;
}

void SetFileTime(const std::string& path, long long seconds) {
    struct utimbuf times = {static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    utime(path.c_str(), &times);
}

void WriteFileAt(const std::string& path, const std::string& content, long long seconds) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, content);
    SetFileTime(path, seconds);
}

} // namespace qvpn::test
