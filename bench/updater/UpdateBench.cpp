// A whole update run (version file, comparison, 20 downloads) against curl fetching the same 20
// files one after another, over HTTP and HTTPS (nginx) and FTP (pyftpdlib, active mode) and FTPS
// (pyftpdlib's TLS handler, passive) on loopback. Each run goes in a child process so its peak memory
// can be read; the run's fixed pauses (6 x 100 ms) are taken off its time. `--smoke` uses 20 small
// files.
#include "platform/services/CodeSignature.h"
#include "tests/support/FtpServer.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestFiles.h"
#include "updater/engine/UpdateRun.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The number of module files served, downloaded and checked in every variant.
constexpr int kModules = 20;

struct Result {
    double seconds = 0;
    long maxRssKiB = 0;
    bool ok = false;
};

// A temporary stream that truncates the file, writes `text` and closes at the end of the
// statement.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs `child` in a child process; wall time and peak resident memory.
template <typename F>
Result Measure(F child) {
    // The clock starts before fork, so process creation counts in the measured time.
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0)
        _exit(child() ? 0 : 1);
    int status = 0;
    struct rusage usage = {};
    // wait4 returns the resource usage of that child alone. On Linux, ru_maxrss is its peak
    // resident size in kilobytes.
    wait4(pid, &status, 0, &usage);
    Result r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.maxRssKiB = usage.ru_maxrss;
    // A run counts as ok only if it exited normally with status 0; death by a signal counts as
    // failure.
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// Replaces the forked child with curl, so the measured peak is curl's own. The `false` return is
// reached only if execvp fails.
bool RunCurl(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    return false;
}

// Checks only that each of the 20 files exists with the expected size in `dir` and is present in
// `served`; contents are not compared.
bool SameFiles(const std::string& dir, const std::string& served, size_t size) {
    for (int i = 0; i < kModules; ++i) {
        std::string name = "/m" + std::to_string(i) + ".bin";
        if (!fs::exists(dir + name) || fs::file_size(dir + name) != size || !fs::exists(served + name))
            return false;
    }
    return true;
}

// One way of fetching: the INI's protocol for ours, the URL scheme and options for curl.
struct Variant {
    std::string name;
    std::string protocol;
    int port;
    std::string scheme;
    std::vector<std::string> curlArgs;
    Result ours;
    Result curl;
};

void Report(const char* name, const Result& ours, const Result& peer, double pauses) {
    // Only our run has the fixed pauses subtracted; curl's time is reported as measured.
    double oursTime = ours.seconds - pauses;
    printf(
        "%s: ours %.3f s (run %.3f s less %.1f s of pauses, %ld KiB peak)%s, curl %.3f s (%ld KiB peak)%s\n",
        name, oursTime, ours.seconds, pauses, ours.maxRssKiB, ours.ok ? "" : " FAILED", peer.seconds,
        peer.maxRssKiB, peer.ok ? "" : " FAILED");
}

} // namespace

int main(int argc, char** argv) {
    bool smoke = argc > 1 && strcmp(argv[1], "--smoke") == 0;
    // 64 KiB per file in smoke mode, 10 MiB otherwise.
    size_t size = smoke ? 64 * 1024 : 10 * 1024 * 1024;
    // Ignoring SIGPIPE makes a write to a closed socket return an error instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/qvpn-bench-XXXXXX";
    std::string root = mkdtemp(pattern);
    std::string served = root + "/srv";
    fs::create_directories(served + "/bench");
    std::string block(1024 * 1024, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::string version;
    for (int i = 0; i < kModules; ++i) {
        std::ofstream out(served + "/bench/m" + std::to_string(i) + ".bin", std::ios::binary);
        for (size_t left = size; left > 0;) {
            size_t n = std::min(left, block.size());
            out.write(block.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
        // One line per module, the local name and the path on the server separated by a bar, e.g.
        // "m0.bin|bench/m0.bin".
        version += "m" + std::to_string(i) + ".bin|bench/m" + std::to_string(i) + ".bin\n";
    }
    Write(served + "/bench/Ver.txt", version);

    qvpn::test::SetTestRoot(root);
    qvpn::test::TestCertificates pki;
    std::string error;
    if (!pki.Make(qvpn::test::MakeTempDir("pki"), &error)) {
        fprintf(stderr, "openssl: %s\n", error.c_str());
        return 1;
    }
    // Ours and curl (given it as --cacert) trust the benchmark's own authority.
    setenv("SSL_CERT_FILE", pki.AuthorityFile().c_str(), 1);
    qvpn::test::NginxServer nginx, nginxTls;
    qvpn::test::NginxOptions options;
    options.accessLog = false;
    // A copy, so the TLS server keeps the disabled access log and adds only the certificate and
    // key.
    qvpn::test::NginxOptions tlsOptions = options;
    tlsOptions.tlsCertificate = pki.Valid().certFile;
    tlsOptions.tlsKey = pki.Valid().keyFile;
    qvpn::test::FtpServer ftp, ftpTls;
    // TLS is configured before Start.
    ftpTls.UseTls(pki.Valid().certFile, pki.Valid().keyFile);
    if (!nginx.Start(served, &error, options) || !nginxTls.Start(served, &error, tlsOptions)) {
        fprintf(stderr, "nginx: %s\n", error.c_str());
        return 1;
    }
    // The login bench/pw must match the INI written for ours and the `-u` given to curl.
    if (!ftp.Start(served, "bench", "pw", &error) || !ftpTls.Start(served, "bench", "pw", &error)) {
        fprintf(stderr, "pyftpdlib: %s\n", error.c_str());
        return 1;
    }

    auto ours = [&](const std::string& protocol, int port, const std::string& dir) {
        fs::create_directories(dir);
        // Written before the fork, and only in the parent. The child then finds it through the
        // chdir below.
        Write(dir + "/Dawnrig_Update.ini",
              "[SERVER]\nRemote Address=127.0.0.1\nProtocol=" + protocol +
                  "\nRemote Port=" + std::to_string(port) +
                  "\nLogin Name=bench\nLogin Password=pw\n"
                  "Remote Version File=bench/Ver.txt\n[LOCAL]\nLocal Version File=Ver.txt\n");
        return Measure([&] {
            // The chdir happens in the child, so the INI and the local version file are found
            // relative to `dir` and downloads land there. The parent's directory is unchanged.
            if (chdir(dir.c_str()) != 0)
                return false;
            CAULMgr manager{CCodeSignature(), "Quorilan_Update"};
            PerformUpdateRun(manager, "");
            // Success means every module was marked; fewer marked modules yield exit status 1.
            return manager.CountMarkedModules() == kModules;
        });
    };
    auto curl = [&](const std::string& base, const std::string& dir, const std::vector<std::string>& extra) {
        fs::create_directories(dir);
        std::vector<std::string> args = {"curl", "-s", "-S", "--fail"};
        args.insert(args.end(), extra.begin(), extra.end());
        // A single curl process with 20 output and URL pairs, so the files are fetched one after
        // another.
        for (int i = 0; i < kModules; ++i)
            args.insert(args.end(), {"-o", dir + "/m" + std::to_string(i) + ".bin",
                                     base + "/bench/m" + std::to_string(i) + ".bin"});
        return Measure([&] { return RunCurl(args); });
    };

    // Each way of fetching as ours does it: FTP in active mode, FTPS passive with TLS required.
    const std::vector<std::string> ftpLogin = {"--ftp-method", "nocwd", "-u", "bench:pw"};
    // `a` is taken by value, so the literal list given to it can be extended and returned.
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<Variant> variants = {
        {"http", "HTTP", nginx.Port(), "http", {}},
        {"ftp", "FTP", ftp.Port(), "ftp", join({"-P", "-"}, ftpLogin)},
        {"https", "HTTPS", nginxTls.Port(), "https", {"--cacert", pki.AuthorityFile()}},
        {"ftps", "FTPS", ftpTls.Port(), "ftp",
         join({"--cacert", pki.AuthorityFile(), "--ssl-reqd", "--ftp-pasv"}, ftpLogin)},
    };

    // Six pauses of 100 ms, taken off our time only.
    const double pauses = 0.6;
    // Best of three runs each, alternating ours and curl, so that both see the same machine load.
    auto best = [](Result a, const Result& b) {
        // Keeps the faster run's time, but `ok` requires both runs to have succeeded and the peak
        // is the larger of the two. The reported memory is therefore the worst seen, not the
        // faster run's.
        Result r = a.seconds <= b.seconds ? a : b;
        r.ok = a.ok && b.ok;
        r.maxRssKiB = std::max(a.maxRssKiB, b.maxRssKiB);
        return r;
    };
    int rounds = smoke ? 1 : 3;
    for (int round = 0; round < rounds; ++round) {
        std::string n = std::to_string(round);
        for (Variant& v : variants) {
            std::string base = v.scheme + "://127.0.0.1:" + std::to_string(v.port);
            // Curl runs before ours in every variant of every round, into directories named by
            // variant and round.
            Result c = curl(base, root + "/curl-" + v.name + n, v.curlArgs);
            Result o = ours(v.protocol, v.port, root + "/ours-" + v.name + n);
            v.curl = round == 0 ? c : best(v.curl, c);
            v.ours = round == 0 ? o : best(v.ours, o);
            // Every round's directories are removed except the last's, which SameFiles still
            // needs. Setting QVPN_BENCH_KEEP keeps them all.
            if (!getenv("QVPN_BENCH_KEEP") && round + 1 < rounds) {
                fs::remove_all(root + "/curl-" + v.name + n);
                fs::remove_all(root + "/ours-" + v.name + n);
            }
        }
    }
    std::string last = std::to_string(rounds - 1);
    bool ok = true;
    // Our downloads are checked on disk; curl's success rests only on its exit status.
    for (const Variant& v : variants)
        ok = ok && v.ours.ok && v.curl.ok &&
             SameFiles(root + "/ours-" + v.name + last, served + "/bench", size);

    nginx.Stop();
    nginxTls.Stop();
    ftp.Stop();
    ftpTls.Stop();
    if (!getenv("QVPN_BENCH_KEEP"))
        fs::remove_all(root);
    else
        printf("kept %s\n", root.c_str());

    // The per-variant lines are printed even when a run failed, before the exit status is decided.
    for (const Variant& v : variants)
        Report(v.protocol.c_str(), v.ours, v.curl, pauses);
    if (!ok) {
        printf("a run failed or its files differ\n");
        return 1;
    }
    // Integer division in MiB: 20 × 10 MiB gives "200MB"; in smoke mode 20 × 64 KiB is 1.25 MiB
    // and gives "1MB".
    std::string total = std::to_string(kModules * size / (1024 * 1024)) + "MB";
    auto line = [](const std::string& name, double ours, double peer, const char* unit) {
        // The ratio is ours over curl: 2.2 s against 2.0 s prints 1.100.
        printf("BENCH %s: ours=%.3f %s peer=curl %.3f %s ratio=%.3f\n", name.c_str(), ours, unit, peer, unit,
               ours / peer);
    };
    for (const Variant& v : variants)
        line("updater_" + v.name + "_" + total + "_time", v.ours.seconds - pauses, v.curl.seconds, "s");
    for (const Variant& v : variants)
        line("updater_" + v.name + "_" + total + "_peak_rss", static_cast<double>(v.ours.maxRssKiB),
             static_cast<double>(v.curl.maxRssKiB), "KiB");
    return 0;
}
