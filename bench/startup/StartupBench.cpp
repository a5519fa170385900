// Start of the client program to its first painted main window, against the demo service on
// loopback, beside a plain Qt program that makes the same two requests with libcurl and opens a
// dialog with the same widgets and images; then the resident memory of each at its idle window.
// Both run offscreen and say when their window is painted through QVPN_TEST_EVENTS.
#include "platform/services/RegistryStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Waiting.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace qvpn::test;
using Clock = std::chrono::steady_clock;

struct Sample {
    double ms = 0;
    double rssMiB = 0;
};

double ResidentMiB(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

Sample Run(const std::vector<std::string>& argv, const std::string& folder, int round) {
    std::string events = folder + "/events-" + std::to_string(round);
    ChildOptions options;
    options.workDir = folder;
    options.env = {{"QT_QPA_PLATFORM", "offscreen"}, {"QVPN_TEST_EVENTS", events}};
    ChildProcess child;
    Clock::time_point start = Clock::now();
    if (!child.Start(argv, options) || !WaitForText(events, "window\t", 60000, child.Pid())) {
        fprintf(stderr, "%s: no window\n", argv[0].c_str());
        exit(1);
    }
    Sample s;
    s.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The figure is the memory of a window left idle for a while, so the wait is the measurement's
    // own, the same for both programs; the window being up was waited for above.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    s.rssMiB = ResidentMiB(child.Pid());
    child.Stop();
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    std::string root = MakeTempDir("bench-startup");
    for (const char* name : {"config", "data", "run"}) {
        std::filesystem::create_directories(root + "/" + name);
        chmod((root + "/" + name).c_str(), 0700);
    }
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);

    // The version the service announces is the one already stored: no hand-over, the window opens.
    WriteFile(root + "/version.txt", "1.0.0");
    auto storeVer = [](qvpn::RegistryData& data, bool& write) -> LONG {
        data.keys["SOFTWARE\\Quorilan VPN"]["Ver"] = {1, std::string("1.0.0", 6)};
        write = true;
        return 0;
    };
    if (qvpn::RegistryStore(qvpn::RegistryStore::DefaultPath()).Update(storeVer) != 0) {
        fprintf(stderr, "cannot write the settings\n");
        return 1;
    }
    ChildProcess service;
    ChildOptions serviceOptions;
    serviceOptions.outputPath = root + "/service.log";
    if (!service.Start({"/usr/bin/python3", QVPN_DEMO_SERVICE, "--version-file", root + "/version.txt",
                        "--port-file", root + "/port"},
                       serviceOptions) ||
        !WaitForFile(root + "/port", 20000, service.Pid())) {
        fprintf(stderr, "the demo service did not start\n");
        return 1;
    }
    std::string url = "http://127.0.0.1:" + std::to_string(std::atoi(ReadFile(root + "/port").c_str())) + "/";

    std::string app = root + "/app";
    std::filesystem::create_directories(app);
    std::filesystem::copy_file(QVPN_CLIENT_PROGRAM, app + "/Quorilan VPN");
    WriteFile(app + "/Quorilan VPN.ini", "[SERVICE]\nBase URL=" + url + "\n");

    int rounds = smoke ? 2 : 15;
    // One round each first, to warm the disk cache and the font cache for both.
    Run({app + "/Quorilan VPN"}, app, -1);
    Run({QVPN_PLAIN_PROGRAM, url}, root, -2);
    std::vector<double> oursMs, peerMs, oursRss, peerRss;
    for (int i = 0; i < rounds; ++i) {
        Sample o = Run({app + "/Quorilan VPN"}, app, 2 * i);
        Sample p = Run({QVPN_PLAIN_PROGRAM, url}, root, 2 * i + 1);
        oursMs.push_back(o.ms);
        peerMs.push_back(p.ms);
        oursRss.push_back(o.rssMiB);
        peerRss.push_back(p.rssMiB);
    }
    double om = Median(oursMs), pm = Median(peerMs), orss = Median(oursRss), prss = Median(peerRss);
    printf("program start to first painted window, offscreen, demo service on loopback (%d rounds, median)\n",
           rounds);
    printf("BENCH client_start_to_window: ours=%.1f ms peer=plain-qt-libcurl %.1f ms ratio=%.2f\n", om, pm,
           om / pm);
    printf("BENCH client_idle_window_rss: ours=%.1f MiB peer=plain-qt-libcurl %.1f MiB ratio=%.2f\n", orss,
           prss, orss / prss);
    service.Stop();
    std::filesystem::remove_all(TestRoot());
    return 0;
}
