// The package on the machine, the whole life of it: installed with apt-get, started from its desktop
// entry by a user who owns nothing of it, updated by that user through the demo update server without
// root, upgraded to the next version with apt-get, started again, and purged without a trace.
#include "tests/packaging/Commands.h"
#include "tests/packaging/DemoUpdateServer.h"
#include "tests/packaging/FileListing.h"
#include "tests/packaging/PackageDatabase.h"
#include "tests/packaging/PackageEnvironment.h"
#include "tests/packaging/PackageRepack.h"
#include "tests/packaging/UnprivilegedUser.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DemoKey.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Waiting.h"
#include "tests/support/XvfbDisplay.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qvpn::test {
namespace {

namespace fs = std::filesystem;

const std::string kProgramFolder = "/usr/lib/quorilan-vpn";
const std::string kDesktopEntry = "/usr/share/applications/kr.quorilan.vpn.desktop";
const std::string kMetainfo = "/usr/share/metainfo/kr.quorilan.vpn.metainfo.xml";
const std::string kClientWindow = "window\tQuorilan VPN\n";
const std::string kUpdaterWindow = "window\tQuorilan 자동업데이트 프로그램\n";
// The next version of the package: one more number, newer to dpkg and to the launcher alike.
const std::string kNextVersion = QVPN_PACKAGE_VERSION ".1";

// The command line of a desktop entry's Exec key, field codes dropped and the program found on PATH.
std::vector<std::string> ExecCommand(const std::string& entry) {
    std::vector<std::string> argv;
    bool inGroup = false;
    for (const std::string& line : Lines(ReadFile(entry))) {
        if (!line.empty() && line[0] == '[')
            inGroup = line == "[Desktop Entry]";
        else if (inGroup && line.rfind("Exec=", 0) == 0) {
            std::istringstream words(line.substr(5));
            std::string word;
            while (words >> word)
                if (word[0] != '%')
                    argv.push_back(word);
        }
    }
    if (!argv.empty() && argv[0].find('/') == std::string::npos)
        for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"})
            if (access((std::string(dir) + "/" + argv[0]).c_str(), X_OK) == 0) {
                argv[0] = std::string(dir) + "/" + argv[0];
                break;
            }
    return argv;
}

std::string ProcessUid(int pid) {
    std::smatch match;
    std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    return std::regex_search(status, match, std::regex("\nUid:\\s+(\\d+)")) ? match[1].str() : std::string();
}

std::string ExeOf(int pid) {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

// What the installed package consists of on disk: every path dpkg lists, and whatever else is in the
// program folder, so a file added there shows too.
FileListing SystemListing(const PackageDatabase& package) {
    std::vector<std::string> paths = package.Files();
    for (const std::string& path : WalkTree(kProgramFolder))
        paths.push_back(path);
    return ListFiles(paths);
}

// A package's unpacked tree as it lists once installed.
FileListing TreeListing(const std::string& tree) {
    std::vector<std::string> paths;
    for (const std::string& path : WalkTree(tree, tree))
        if (!path.empty() && path.rfind("/DEBIAN", 0) != 0)
            paths.push_back(path);
    return ListFiles(paths, tree);
}

class PackageInstallTest : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "installing a package needs root";
        // The client the updater starts, and the updater, are detached: they become our children.
        AdoptOrphans();
        m_work = MakeTempDir("run");
    }

    void TearDown() override {
        // Whatever the journey left running from the user's folder.
        if (!m_own.empty())
            for (int pid : ChildPids())
                if (ExeOf(pid).rfind(m_own + "/", 0) == 0) {
                    kill(pid, SIGKILL);
                    WaitForExitOrKill(pid, 10000);
                }
        m_update.Stop();
        m_display.Stop();
        m_service.Stop();
    }

    void Install();
    void StartFirst();
    void Update();
    void Upgrade();
    void StartUpgraded();
    void Purge();

    // The demo service on the port the installed client asks, when its base URL is such a loopback URL,
    // so the client gets its answers; another service URL is left alone and the client opens its window
    // without them, and no new version can be announced to it.
    void StartService();
    // Runs the desktop entry's command as the user, its events written to `events`.
    void StartAsUser(ChildProcess& client, const std::string& events);
    // The running process of ours (adopted or not) whose program is `path`; -1 when there is none.
    int ProcessOf(const std::string& path) const;

    PackageDatabase m_package{"quorilan-vpn"};
    FileListing m_installed;
    std::vector<std::string> m_exec;
    UnprivilegedUser m_user;
    std::string m_own; // the user's program folder
    std::string m_work;
    std::string m_versionFile;
    std::string m_requests;
    ChildProcess m_service;
    XvfbDisplay m_display;
    DemoUpdateServer m_update;
    bool m_updated = false;
};

void PackageInstallTest::StartService() {
    std::smatch match;
    std::string url = QVPN_SERVICE_BASE_URL;
    if (!std::regex_match(url, match, std::regex("http://(127\\.0\\.0\\.1|localhost):(\\d+)/")))
        return;
    // The same empty text the client has stored before its first start: no new version, so the window.
    m_versionFile = m_work + "/version.txt";
    WriteFile(m_versionFile, "");
    m_requests = m_work + "/requests.log";
    std::string portFile = m_work + "/port";
    ChildOptions options;
    options.outputPath = m_work + "/service.out";
    ASSERT_TRUE(m_service.Start({"/usr/bin/python3", QVPN_SOURCE_DIR "/tools/demo/service.py", "--port",
                                 match[2].str(), "--version-file", m_versionFile, "--log", m_requests,
                                 "--port-file", portFile},
                                options) &&
                WaitForFile(portFile, 20000, m_service.Pid()))
        << "the demo service cannot listen on " << url << ": " << m_service.Error()
        << ReadFile(options.outputPath);
}

void PackageInstallTest::StartAsUser(ChildProcess& client, const std::string& events) {
    ChildOptions options;
    options.workDir = m_user.Home();
    options.outputPath = events + ".out";
    ASSERT_TRUE(client.Start(
        m_user.Command(m_exec, {{"DISPLAY", m_display.Name()}, {"QVPN_TEST_EVENTS", events}}), options))
        << client.Error();
}

int PackageInstallTest::ProcessOf(const std::string& path) const {
    for (int pid : ChildPids())
        if (ExeOf(pid) == path)
            return pid;
    return -1;
}

void PackageInstallTest::Install() {
    const PackageEnvironment& env = PackageEnvironment::Get();
    ASSERT_FALSE(env.Deb().empty()) << env.Error();
    ASSERT_FALSE(m_package.Present()) << "left from an earlier run: " << m_package.Status();

    CommandResult install = m_package.Install(env.Deb());
    ASSERT_EQ(install.exitCode, 0) << Describe(install);
    EXPECT_EQ(m_package.Status(), "install ok installed");
    EXPECT_EQ(m_package.Version(), QVPN_PACKAGE_VERSION);
    m_installed = SystemListing(m_package);
    for (const std::string& path : m_package.Files()) {
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << path << " is listed but not installed";
        EXPECT_EQ(st.st_uid, 0u) << path;
        EXPECT_EQ(st.st_mode & 022, 0u) << path << " is writable by others than root";
    }
    ASSERT_TRUE(m_installed.count(kProgramFolder + "/Quorilan VPN")) << "dpkg lists no client";
    ASSERT_EQ(m_installed[kProgramFolder + "/Quorilan VPN"].substr(0, 2), "f ");

    // The files the program folder seeds every user's folder with.
    EXPECT_EQ(ReadFile(kProgramFolder + "/package-version"), QVPN_PACKAGE_VERSION "\n");
    EXPECT_EQ(ReadFile(kProgramFolder + "/Quorilan VPN.ini"),
              "[SERVICE]\nBase URL=" QVPN_SERVICE_BASE_URL "\n");
    EXPECT_EQ(ReadFile(kProgramFolder + "/Dawnrig_Update.ini"),
              "[SERVER]\nRemote Address=" QVPN_UPDATE_ADDRESS "\nProtocol=" QVPN_UPDATE_PROTOCOL
              "\nRemote Port=" QVPN_UPDATE_PORT
              "\nLogin Name=\nLogin Password=\nRemote Version File=" QVPN_UPDATE_VERSION_FILE
              "\n[LOCAL]\nLocal Version File=Update_Ver.txt\nDefault Exec File=Quorilan VPN\n");

    CommandResult desktop = RunCommand({"desktop-file-validate", kDesktopEntry});
    EXPECT_EQ(desktop.exitCode, 0) << Describe(desktop);
    EXPECT_EQ(desktop.output, "") << "desktop-file-validate warns";
    CommandResult metainfo = RunCommand({"appstreamcli", "validate", "--no-net", "--pedantic", kMetainfo});
    EXPECT_EQ(metainfo.exitCode, 0) << Describe(metainfo);
    EXPECT_FALSE(std::regex_search(metainfo.output, std::regex("(^|\n)[EWIP]: "))) << metainfo.output;
}

void PackageInstallTest::StartFirst() {
    m_exec = ExecCommand(kDesktopEntry);
    ASSERT_FALSE(m_exec.empty()) << "no Exec line in " << kDesktopEntry;
    ASSERT_EQ(m_exec, std::vector<std::string>{"/usr/bin/quorilan-vpn"});
    ASSERT_TRUE(m_user.Create()) << m_user.Error();
    m_own = m_user.DataHome() + "/quorilan-vpn/program";
    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_TRUE(m_display.Start(m_work)) << m_display.Error();

    std::string events = m_user.Home() + "/first-events.txt";
    ChildProcess client;
    ASSERT_NO_FATAL_FAILURE(StartAsUser(client, events));
    ASSERT_TRUE(WaitForText(events, "window\t", 60000, client.Pid()))
        << "no window; the client said: " << ReadFile(events + ".out") << "\nevents: " << ReadFile(events);
    fs::create_directories(QVPN_TEST_OUTPUT_DIR);
    m_display.Screenshot(QVPN_TEST_OUTPUT_DIR "/installed-client.png");

    // The client itself runs under the user's id, from the folder the launcher keeps for the user.
    EXPECT_EQ(ProcessUid(client.Pid()), std::to_string(m_user.Uid()));
    EXPECT_EQ(ExeOf(client.Pid()), m_own + "/Quorilan VPN");
    EXPECT_EQ(ReadFile(m_own + "/package-version"), QVPN_PACKAGE_VERSION "\n");
    for (const char* name : {"Quorilan VPN", "Quorilan_Update", "Quorilan VPN.ini", "Dawnrig_Update.ini"}) {
        struct stat st;
        ASSERT_EQ(stat((m_own + "/" + name).c_str(), &st), 0) << name << " not in the user's folder";
        EXPECT_EQ(st.st_uid, m_user.Uid()) << name;
    }
    if (!m_requests.empty()) {
        // Steered by the installed INI file to the service, which answered both questions.
        EXPECT_TRUE(WaitForText(m_requests, "serverlist.xml", 20000, client.Pid())) << ReadFile(m_requests);
        EXPECT_NE(ReadFile(m_requests).find("update/Update_Ver.txt"), std::string::npos)
            << ReadFile(m_requests);
        EXPECT_EQ(ReadFile(events).find("box\t"), std::string::npos) << ReadFile(events);
    }
    client.Stop();
}

void PackageInstallTest::Update() {
    // A new client an hour newer than the copy the launcher made, which keeps the package's time.
    struct stat st;
    ASSERT_EQ(stat((m_own + "/Quorilan VPN").c_str(), &st), 0);
    std::string error;
    ASSERT_TRUE(m_update.Start(ReadFile(kProgramFolder + "/Quorilan VPN"), st.st_mtim.tv_sec + 3600, &error))
        << error;
    // The user's copy of the updater's INI is the user's own to change (the system's one names the
    // update server of the build settings and stays as installed): here it names the loopback server.
    std::string ini = m_own + "/Dawnrig_Update.ini";
    WriteFile(ini, m_update.PointAt(ReadFile(ini)));
    WriteFile(m_versionFile, "1.0.1");

    std::string events = m_user.Home() + "/update-events.txt";
    ChildProcess client;
    ASSERT_NO_FATAL_FAILURE(StartAsUser(client, events));
    std::string log = m_own + "/Quorilan_Update.log";
    ASSERT_TRUE(WaitForText(events, kClientWindow, 120000))
        << "events: " << ReadFile(events) << "\nlauncher: " << ReadFile(events + ".out")
        << "\nupdater log: " << ReadFile(log) << "\nrequests: " << ReadFile(m_requests);
    EXPECT_TRUE(client.Wait(30000)) << "the client did not end after handing over";
    // The updater closes once it has started the client.
    int updater = ProcessOf(m_own + "/Quorilan_Update");
    if (updater > 0) {
        EXPECT_NE(WaitForExitOrKill(updater, 30000), -1) << "the updater did not end";
    }
    int updated = ProcessOf(m_own + "/Quorilan VPN");
    ASSERT_GT(updated, 0) << "no client runs from the user's folder";
    EXPECT_EQ(ProcessUid(updated), std::to_string(m_user.Uid()));
    m_display.Screenshot(QVPN_TEST_OUTPUT_DIR "/updated-client.png");
    kill(updated, SIGTERM);
    EXPECT_NE(WaitForExitOrKill(updated, 20000), -1);
    m_updated = true;

    std::string said = ReadFile(events);
    EXPECT_NE(said.find(kUpdaterWindow), std::string::npos) << said;
    EXPECT_EQ(said.find("box\t"), std::string::npos) << said;
    std::string updaterLog = ReadFile(log);
    EXPECT_TRUE(std::regex_search(updaterLog, std::regex("Quorilan VPN : Local Time\\([^)]*\\) , Server "
                                                         "Time\\([^)]*\\) -> Download =1")))
        << updaterLog;
    EXPECT_NE(updaterLog.find("_ExecuteApp(Quorilan VPN) OK"), std::string::npos) << updaterLog;
    EXPECT_NE(ReadFile(m_own + "/NetDownLoader.log"), "");
    EXPECT_TRUE(ReadFile(m_own + "/Quorilan VPN") == ReadFile(m_update.ClientPath()))
        << "the user's folder has not the served client";
    EXPECT_EQ(ReadFile(m_own + "/" + DemoUpdateServer::kDataName), ReadFile(m_update.DataPath()));

    // The update was the user's alone: the system's folders are as dpkg left them.
    EXPECT_EQ(Difference(m_installed, SystemListing(m_package)), "");
    CommandResult verify = RunCommand({"dpkg", "--verify", "quorilan-vpn"});
    EXPECT_EQ(verify.exitCode, 0) << Describe(verify);
    EXPECT_EQ(verify.output, "");
}

void PackageInstallTest::Upgrade() {
    std::string tree = MakeTempDir("repack") + "/tree";
    std::string folder = QVPN_PACKAGE_OUTPUT_DIR "/upgrade";
    fs::create_directories(folder);
    std::string next = folder + "/quorilan-vpn_" + kNextVersion + ".deb";
    std::string error;
    ASSERT_TRUE(RepackWithVersion(PackageEnvironment::Get().Deb(), kNextVersion, tree, next, &error))
        << error;

    CommandResult install = m_package.Install(next);
    ASSERT_EQ(install.exitCode, 0) << Describe(install);
    EXPECT_EQ(m_package.Status(), "install ok installed");
    EXPECT_EQ(m_package.Version(), kNextVersion);
    m_installed = SystemListing(m_package);
    EXPECT_EQ(Difference(TreeListing(tree), m_installed), "") << "the installed files are not the package's";
    EXPECT_EQ(ReadFile(kProgramFolder + "/package-version"), kNextVersion + "\n");
    CommandResult verify = RunCommand({"dpkg", "--verify", "quorilan-vpn"});
    EXPECT_EQ(verify.exitCode, 0) << Describe(verify);
    EXPECT_EQ(verify.output, "");
}

void PackageInstallTest::StartUpgraded() {
    std::string events = m_user.Home() + "/upgraded-events.txt";
    ChildProcess client;
    ASSERT_NO_FATAL_FAILURE(StartAsUser(client, events));
    ASSERT_TRUE(WaitForText(events, kClientWindow, 60000, client.Pid()))
        << "events: " << ReadFile(events) << "\nlauncher: " << ReadFile(events + ".out");
    m_display.Screenshot(QVPN_TEST_OUTPUT_DIR "/upgraded-client.png");
    EXPECT_EQ(ReadFile(events).find(kUpdaterWindow), std::string::npos) << "handed over again";
    EXPECT_EQ(ExeOf(client.Pid()), m_own + "/Quorilan VPN");
    EXPECT_EQ(ProcessUid(client.Pid()), std::to_string(m_user.Uid()));
    client.Stop();

    // Refreshed from the new package.
    EXPECT_EQ(ReadFile(m_own + "/package-version"), kNextVersion + "\n");
    EXPECT_TRUE(ReadFile(m_own + "/Quorilan VPN") == ReadFile(kProgramFolder + "/Quorilan VPN"))
        << "the package's client did not replace the one the updater fetched";
    EXPECT_EQ(ReadFile(m_own + "/Dawnrig_Update.ini"), ReadFile(kProgramFolder + "/Dawnrig_Update.ini"));
    if (m_updated) {
        // What the updater added is the user's and stays.
        EXPECT_EQ(ReadFile(m_own + "/" + DemoUpdateServer::kDataName), ReadFile(m_update.DataPath()));
        EXPECT_NE(ReadFile(m_own + "/Quorilan_Update.log"), "");
        EXPECT_NE(ReadFile(m_own + "/NetDownLoader.log"), "");
    }
    for (const std::string& path : WalkTree(m_user.DataHome() + "/quorilan-vpn")) {
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_uid, m_user.Uid()) << path;
    }
}

void PackageInstallTest::Purge() {
    CommandResult purge = m_package.Purge();
    ASSERT_EQ(purge.exitCode, 0) << Describe(purge);
    EXPECT_FALSE(m_package.Present()) << m_package.Status();
    for (const auto& [path, entry] : m_installed) {
        bool left = fs::exists(fs::symlink_status(path));
        if (entry[0] == 'd')
            EXPECT_TRUE(!left || m_package.OwnedByAnother(path)) << path << " left behind";
        else
            EXPECT_FALSE(left) << path << " left behind";
    }
    EXPECT_FALSE(fs::exists(kProgramFolder)) << "a stray folder";
}

TEST_F(PackageInstallTest, InstallsStartsUpdatesAsTheUserUpgradesStartsAgainAndPurgesWithoutTrace) {
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(StartFirst());
    // The update needs a service the client asks, and an updater that trusts what the test signs.
    std::string noUpdate = m_requests.empty() ? "the client's service URL is not on loopback"
                           : !UpdaterTrustsDemoKey()
                               ? "this build's updater does not trust the demo key (-DQVPN_TRUST_DEMO_KEY=ON)"
                               : "";
    if (noUpdate.empty()) {
        ASSERT_NO_FATAL_FAILURE(Update());
    }
    ASSERT_NO_FATAL_FAILURE(Upgrade());
    ASSERT_NO_FATAL_FAILURE(StartUpgraded());
    ASSERT_NO_FATAL_FAILURE(Purge());
    if (!noUpdate.empty())
        GTEST_SKIP() << "installed, upgraded and purged, but not updated: " << noUpdate;
}

} // namespace
} // namespace qvpn::test
