/*
 * Starts the update servers the tests use, nginx for HTTP and pyftpdlib for FTP, as child
 * processes on free loopback ports. Start tries up to five ports. For each, StartOn writes the
 * configuration or arguments, launches the server through ServerProcess and polls WaitUntil for a
 * sign that the port is bound: nginx's pid file, or pyftpdlib's "starting FTP server" line in its
 * log. A server that never shows that sign is killed and the reason goes into `error`. File
 * helpers set modification times, which the update runs compare.
 */
#include "tests/updater/engine/UpdateServers.h"

#include "tests/support/TestEnv.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <utime.h>

namespace qvpn::test {

namespace {

// True once `ready` holds, false when `process` ended or the time ran out first.
bool WaitUntil(ServerProcess& process, const std::function<bool()>& ready) {
    // 300 polls 10 ms apart give a limit of about three seconds.
    for (int i = 0; i < 300; ++i) {
        if (ready())
            return true;
        // A process that has ended can never become ready, so the wait stops early.
        if (!process.Running())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

// A port found free may be taken by a parallel test before the server binds it; the server is ours
// only once it says it bound the port, else it is tried again on another one.
bool NginxServer::Start(const std::string& root, std::string* error, int slowRate) {
    // Each attempt gets a fresh free port, and `error` holds only the last failure's message.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (StartOn(FreeLoopbackPort(), root, error, slowRate))
            return true;
    }
    return false;
}

bool NginxServer::StartOn(int port, const std::string& root, std::string* error, int slowRate) {
    // Each attempt gets a new folder; m_dir keeps the last one, which is where AccessLog reads.
    std::string dir = MakeTempDir("nginx");
    m_dir = dir;
    std::string conf = dir + "/nginx.conf";
    // With daemon and master process off, nginx stays a single foreground process that
    // ServerProcess can watch and kill.
    std::string text = "daemon off;\nmaster_process off;\nworker_processes 1;\n";
    text += "pid " + dir + "/nginx.pid;\nerror_log " + dir + "/error.log;\n";
    text += "events { worker_connections 64; }\nhttp {\n";
    // $connection is nginx's connection serial number, so tests can tell whether requests shared
    // one connection.
    text += "  log_format probe '$request|$http_user_agent|$http_accept|$http_cache_control|$http_pragma|"
            "$connection';\n";
    text += "  access_log " + dir + "/access.log probe;\n";
    // All temporary paths point into the private folder, so nginx writes nowhere else.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        text += std::string("  ") + temp + "_temp_path " + dir + "/" + temp + ";\n";
    // The high keepalive_requests limit keeps the server from closing a reused connection during a
    // test.
    text += "  default_type application/octet-stream;\n  keepalive_requests 10000;\n  sendfile on;\n";
    text += "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    root " + root + ";\n";
    // A filter that changes nothing, but makes nginx drop Content-Length.
    text += "    location /nolen/ { sub_filter_types *; sub_filter_once off; sub_filter 'zz' 'zz'; }\n";
    // limit_rate is in bytes per second; the default `slowRate` is 256 KiB/s.
    text += "    location /slow/ { limit_rate " + std::to_string(slowRate) + "; }\n";
    // /moved redirects within HTTP to a path under /update.
    text += "    location = /moved { return 301 /update/a.bin; }\n";
    // Redirects off HTTP, which the updater must not follow.
    text +=
        "    location = /toftp { return 302 ftp://127.0.0.1:" + std::to_string(port) + "/update/a.bin; }\n";
    text += "    location = /tofile { return 302 file:///etc/passwd; }\n";
    text += "  }\n}\n";
    WriteFile(conf, text);
    // -e sets the error log before the configuration is read; -p makes the folder nginx's prefix.
    // Server output goes to stdout.log.
    if (!m_process.Start({"nginx", "-e", dir + "/error.log", "-p", dir, "-c", conf}, port, "",
                         dir + "/stdout.log")) {
        *error = m_process.Error() + ": " + ReadFile(dir + "/error.log") + ReadFile(dir + "/stdout.log");
        return false;
    }
    // nginx writes its pid file only after it has bound its port.
    if (!WaitUntil(m_process, [&] { return std::filesystem::exists(dir + "/nginx.pid"); })) {
        *error = "nginx did not bind port " + std::to_string(port) + ": " + ReadFile(dir + "/error.log");
        m_process.Kill();
        return false;
    }
    return true;
}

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
    // Each attempt logs to a new file, so the readiness line found must belong to this attempt.
    m_log = MakeTempDir("ftp") + "/ftp.log";
    // pyftpdlib's command line: -i is the bind address, -p the port, -d the served folder, -u and
    // -P the single account; -D below turns on debug output.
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
    if (!m_process.Start(argv, port, "", m_log)) {
        *error = m_process.Error() + ": " + ReadFile(m_log);
        return false;
    }
    // pyftpdlib says so once it listens on its port.
    std::string listening = "starting FTP server on 127.0.0.1:" + std::to_string(port);
    if (!WaitUntil(m_process, [&] { return ReadFile(m_log).find(listening) != std::string::npos; })) {
        *error = "pyftpdlib did not bind port " + std::to_string(port) + ": " + ReadFile(m_log);
        m_process.Kill();
        return false;
    }
    return true;
}

std::string NginxServer::AccessLog() const {
    return ReadFile(m_dir + "/access.log");
}

void SetFileTime(const std::string& path, long long seconds) {
    // The access time and the modification time are both set to `seconds`.
    struct utimbuf times = {static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    utime(path.c_str(), &times);
}

void WriteFileAt(const std::string& path, const std::string& content, long long seconds) {
    // Missing parent folders are created, so a path like m_root + "/update/Ver.txt" works on a
    // fresh root.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, content);
    // The time is set after writing, because the write itself sets the modification time to now.
    SetFileTime(path, seconds);
}

} // namespace qvpn::test
