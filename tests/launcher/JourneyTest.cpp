// The journey of an installed copy, with the real programs: a read-only prefix as a package leaves
// it, started by an unprivileged user through the launcher; the demo service announces a new
// version, so the client in the user's folder hands over to the updater there, which fetches a
// signed new client and a new module from nginx and starts the client again; then the package is
// upgraded and started again: the user's folder is refreshed, the module the updater added stays,
// and the package's folder was never written.
#include "platform/services/CodeSignature.h"
#include "tests/launcher/InstalledPrefix.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DemoKey.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvpn::test {
namespace {

namespace fs = std::filesystem;

// 2026-01-01 00:00:00 UTC: the package's files; the update server's client an hour newer.
constexpr long long kPackageTime = 1767225600;
constexpr long long kServerTime = kPackageTime + 3600;
constexpr long long kUpgradeTime = kPackageTime + 86400;
const std::string kClientWindow = "window\tQuorilan VPN\n";

std::string ExeOf(int pid) {
    char buffer[PATH_MAX];
    ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

class JourneyTest : public testing::Test {
protected:
    void SetUp() override {
        if (!ReadDemoKey(&m_key))
            GTEST_FAIL() << "no demo key at " << QVPN_DEMO_KEY;
        if (!UpdaterTrustsDemoKey())
            GTEST_SKIP() << "this build trusts its own publisher keys, not the demo key the test signs with";
        AdoptOrphans();
        m_uid = geteuid();
        m_gid = getegid();
        if (m_uid == 0) {
            // Root writes through any mode bits: the user runs as nobody, so a write to the seed fails.
            passwd* nobody = getpwnam("nobody");
            ASSERT_NE(nobody, nullptr);
            m_uid = nobody->pw_uid;
            m_gid = nobody->pw_gid;
            ASSERT_EQ(chmod(TestRoot().c_str(), 0711), 0);
        }
        m_home = MakeTempDir("home");
        for (const char* sub : {"/.config", "/.local/share", "/.cache", "/run", "/events"})
            fs::create_directories(m_home + sub);
        for (const auto& entry : fs::recursive_directory_iterator(m_home))
            ASSERT_EQ(lchown(entry.path().c_str(), m_uid, m_gid), 0);
        ASSERT_EQ(chown(m_home.c_str(), m_uid, m_gid), 0);
        ASSERT_EQ(chmod((m_home + "/run").c_str(), 0700), 0);
        m_user = m_home + "/.local/share/quorilan-vpn/program";

        std::string service = MakeTempDir("service");
        m_versionFile = service + "/version.txt";
        WriteFile(m_versionFile, "1.0.1");
        ChildOptions options;
        options.outputPath = service + "/service.out";
        ASSERT_TRUE(m_service.Start({"/usr/bin/python3", QVPN_DEMO_SERVICE, "--version-file", m_versionFile,
                                     "--log", service + "/requests.log", "--port-file", service + "/port"},
                                    options))
            << m_service.Error();
        ASSERT_TRUE(WaitForFile(service + "/port", 20000, m_service.Pid()))
            << ReadFile(service + "/service.out");
        m_serviceUrl = "http://127.0.0.1:" + std::to_string(std::stoi(ReadFile(service + "/port"))) + "/";

        m_www = MakeTempDir("www");
        std::string error;
        ASSERT_TRUE(m_nginx.Start(m_www, &error)) << error;
        m_client = ReadFile(QVPN_CLIENT_PROGRAM);
        ASSERT_FALSE(m_client.empty());
    }

    void TearDown() override {
        // Whatever the journey left running: the clients the updater started, the updater.
        for (int pid : ChildPids()) {
            std::string exe = ExeOf(pid);
            if (!m_user.empty() && exe.rfind(m_user + "/", 0) == 0) {
                kill(pid, SIGKILL);
                WaitForExitOrKill(pid, 10000);
            }
        }
        m_nginx.Stop();
        m_service.Stop();
    }

    void Sign(const std::string& path) {
        std::string error;
        ASSERT_TRUE(CCodeSignature::SignFile(path, m_key, &error)) << error;
    }

    // The package's files for `version`, the files' time `mtime`.
    void Package(const std::string& version, long long mtime) {
        m_prefix->Put("Quorilan VPN", m_client, 0755, mtime);
        m_prefix->Put("Quorilan_Update", ReadFile(QVPN_UPDATER_PROGRAM), 0755, mtime);
        m_prefix->Put("Quorilan VPN.ini", "[SERVICE]\nBase URL=" + m_serviceUrl + "\n", 0644, mtime);
        m_prefix->Put("Dawnrig_Update.ini",
                      "; package " + version +
                          "\n[SERVER]\nRemote Address=127.0.0.1\nProtocol=HTTP\nRemote Port=" +
                          std::to_string(m_nginx.Port()) +
                          "\nRemote Version File=update/Ver.txt\n[LOCAL]\nLocal Version File=Update_Ver.txt\n"
                          "Default Exec File=Quorilan VPN\n",
                      0644, mtime);
        m_prefix->Put("package-version", version + "\n", 0644, mtime);
    }

    // Starts the launcher as the user, with the user's folders and an event file of its own.
    void Launch(ChildProcess& child, const std::string& events) {
        std::vector<std::string> argv = {m_prefix->Launcher()};
        if (geteuid() == 0)
            argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(m_uid),
                                       "--regid=" + std::to_string(m_gid), "--clear-groups", "--"});
        ChildOptions options;
        options.workDir = m_home;
        options.outputPath = events + ".out";
        options.env = {{"HOME", m_home},
                       {"XDG_CONFIG_HOME", m_home + "/.config"},
                       {"XDG_DATA_HOME", m_home + "/.local/share"},
                       {"XDG_CACHE_HOME", m_home + "/.cache"},
                       {"XDG_RUNTIME_DIR", m_home + "/run"},
                       {"TZ", "UTC"},
                       {"QT_QPA_PLATFORM", "offscreen"},
                       {"QVPN_TEST_EVENTS", events},
                       {"QVPN_DIALUP_DRIVER", "simulated"},
                       // No session bus: none is started for us, and none is asked.
                       {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_home + "/no-session-bus"}};
        ASSERT_TRUE(child.Start(argv, options)) << child.Error();
    }

    // Ends the processes the journey started from `program` (adopted when detached) and waits for them.
    void Stop(const std::string& program) {
        for (int pid : ChildPids())
            if (ExeOf(pid) == program) {
                kill(pid, SIGTERM);
                WaitForExitOrKill(pid, 20000);
            }
    }

    CCodeSignature::Key m_key;
    uid_t m_uid;
    gid_t m_gid;
    std::string m_home;
    std::string m_user;
    std::string m_versionFile;
    std::string m_serviceUrl;
    std::string m_www;
    std::string m_client;
    ChildProcess m_service;
    NginxServer m_nginx;
    std::unique_ptr<InstalledPrefix> m_prefix;
};

TEST_F(JourneyTest, InstallStartUpdateUpgradeStartAgain) {
    // Install.
    m_prefix = std::make_unique<InstalledPrefix>(MakeTempDir("prefix"));
    Package("1.0.0", kPackageTime);
    m_prefix->Seal();
    std::string installed = m_prefix->Listing();

    // The update server: a signed client an hour newer than the package's, and a new signed module.
    WriteFileAt(m_www + "/update/Quorilan VPN", m_client, kServerTime);
    Sign(m_www + "/update/Quorilan VPN");
    WriteFileAt(m_www + "/update/addon.dat", "a module the updater adds\n", kServerTime);
    Sign(m_www + "/update/addon.dat");
    for (const char* f : {"/update/Quorilan VPN", "/update/addon.dat"})
        SetFileTime(m_www + f, kServerTime);
    WriteFileAt(m_www + "/update/Ver.txt",
                "; the client and a module\n"
                "Quorilan VPN|update/Quorilan VPN|E\n"
                "modules\\addon.dat|update/addon.dat\n",
                kServerTime);

    // Start as the user: the service announces 1.0.1, the client hands over to the updater in the
    // user's folder, and the updater starts the new client there, which opens its window.
    std::string events = m_home + "/events/first";
    ChildProcess first;
    Launch(first, events);
    ASSERT_TRUE(WaitForText(events, kClientWindow, 120000))
        << "events: " << ReadFile(events) << "\nlauncher: " << ReadFile(events + ".out")
        << "\nupdater log: " << ReadFile(m_user + "/Quorilan_Update.log");
    ASSERT_TRUE(first.Wait(30000)) << "the first client did not end after handing over";
    EXPECT_TRUE(WIFEXITED(first.Status())) << first.Status();
    std::string updaterLog = ReadFile(m_user + "/Quorilan_Update.log");
    // The copy kept the package's time, so the server's newer client was fetched.
    EXPECT_NE(
        updaterLog.find("Quorilan VPN : Local Time(2026-01-01 00:00:00) , Server Time(2026-01-01 01:00:00) "
                        "-> Download =1"),
        std::string::npos)
        << updaterLog;
    EXPECT_NE(updaterLog.find("_ExecuteApp(Quorilan VPN) OK"), std::string::npos) << updaterLog;
    std::string firstEvents = ReadFile(events);
    EXPECT_NE(firstEvents.find("window\tQuorilan 자동업데이트 프로그램\n"), std::string::npos) << firstEvents;
    EXPECT_EQ(firstEvents.find("box\t"), std::string::npos) << firstEvents;
    EXPECT_EQ(ReadFile(m_user + "/Quorilan VPN"), ReadFile(m_www + "/update/Quorilan VPN"));
    EXPECT_EQ(ReadFile(m_user + "/modules/addon.dat"), ReadFile(m_www + "/update/addon.dat"));
    Stop(m_user + "/Quorilan VPN");
    Stop(m_user + "/Quorilan_Update");
    EXPECT_EQ(m_prefix->Listing(), installed) << "the package's folder was written to";

    // Upgrade the package, as a package manager does: new files, a newer stamp, read-only again.
    m_prefix->Unseal();
    Package("1.0.1", kUpgradeTime);
    m_prefix->Seal();
    std::string upgraded = m_prefix->Listing();

    // Start again: the version is current, so the client opens its window at once.
    events = m_home + "/events/second";
    ChildProcess second;
    Launch(second, events);
    ASSERT_TRUE(WaitForText(events, kClientWindow, 120000, second.Pid()))
        << "events: " << ReadFile(events) << "\nlauncher: " << ReadFile(events + ".out");
    EXPECT_EQ(ReadFile(events).find("Quorilan 자동업데이트"), std::string::npos) << "handed over again";
    EXPECT_EQ(ExeOf(second.Pid()), m_user + "/Quorilan VPN");
    second.Stop();

    EXPECT_EQ(ReadFile(m_user + "/package-version"), "1.0.1\n");
    EXPECT_TRUE(ReadFile(m_user + "/Quorilan VPN") == m_client)
        << "the package's client did not replace the old one";
    EXPECT_EQ(MtimeNsOf(m_user + "/Quorilan VPN"), kUpgradeTime * 1000000000);
    EXPECT_EQ(ReadFile(m_user + "/Dawnrig_Update.ini").rfind("; package 1.0.1\n", 0), 0u);
    EXPECT_EQ(ReadFile(m_user + "/modules/addon.dat"), ReadFile(m_www + "/update/addon.dat"));
    EXPECT_NE(ReadFile(m_user + "/Quorilan_Update.log"), "");
    for (const auto& entry : fs::recursive_directory_iterator(m_user)) {
        struct stat st;
        ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, m_uid) << entry.path();
    }
    EXPECT_EQ(m_prefix->Listing(), upgraded) << "the package's folder was written to";
}

} // namespace
} // namespace qvpn::test
