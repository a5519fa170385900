// The NetworkManager driver against the real NetworkManager of the Debian packages, started by the
// test in a network and mount namespace of its own (it sees only loopback and manages no device),
// with its configuration, profiles, state and run folders in the test's folder, on a private system
// bus whose socket the test process reaches through the file system.

#include "platform/services/NetworkManagerRasDriver.h"
#include "platform/services/NmStateMap.h"
#include "tests/platform/services/NetworkManagerStandIn.h"
#include "tests/platform/services/RasTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DBusDaemon.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Waiting.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qvpn::NetworkManagerRasDriver;
using qvpn::test::ClientEntry;
using qvpn::test::RasNotifications;
using qvpn::test::ReadFile;

const char kEntry[] = "Quorilan VPN Service";
const char kPlugin[] = "/usr/lib/NetworkManager/VPN/nm-pptp-service.name";

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string OnPath(const std::string& program) {
    for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"})
        if (access((std::string(dir) + "/" + program).c_str(), X_OK) == 0)
            return std::string(dir) + "/" + program;
    return {};
}

class NetworkManagerDaemon : public testing::Test {
protected:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "networkmanager_daemon_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv); // lives as long as the process, like the client's
        }
        std::string daemon = OnPath("NetworkManager");
        ASSERT_FALSE(daemon.empty()) << "NetworkManager is missing: install the package network-manager";
        ASSERT_TRUE(Exists(kPlugin))
            << "the PPTP plugin is missing: install the package network-manager-pptp";
        ASSERT_FALSE(OnPath("unshare").empty()) << "unshare is missing: install the package util-linux";
        ASSERT_EQ(geteuid(), 0u) << "NetworkManager needs root to run in namespaces of its own";

        m_dir = qvpn::test::MakeTempDir("nmd");
        for (const char* sub : {"/connections", "/run", "/lib", "/conf.d"})
            ASSERT_EQ(mkdir((m_dir + sub).c_str(), 0700), 0);
        ASSERT_TRUE(m_bus.Start(m_dir)) << m_bus.Error();
        setenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus.Address().c_str(), 1);
        // No device is managed; profiles go to our folder; no DNS, no polkit on a private bus.
        qvpn::test::WriteFile(m_dir + "/NetworkManager.conf",
                              "[main]\nplugins=keyfile\nauth-polkit=false\nno-auto-default=*\ndhcp=internal\n"
                              "dns=none\nrc-manager=unmanaged\n[keyfile]\npath=" +
                                  m_dir + "/connections\nunmanaged-devices=*\n[logging]\nlevel=INFO\n");
        // Its own run and state folders hide the machine's, in its own mount namespace.
        std::string script =
            "mkdir -p /run/NetworkManager /var/lib/NetworkManager && mount --bind '" + m_dir +
            "/run' /run/NetworkManager && mount --bind '" + m_dir +
            "/lib' /var/lib/NetworkManager && exec '" + daemon + "' --no-daemon --debug --config='" + m_dir +
            "/NetworkManager.conf' --config-dir='" + m_dir + "/conf.d' --system-config-dir='" + m_dir +
            "/conf.d' --intern-config='" + m_dir + "/lib/intern.conf' --state-file='" + m_dir +
            "/lib/state' --pid-file='" + m_dir + "/run/pid'";
        qvpn::test::ChildOptions options;
        options.outputPath = m_dir + "/NetworkManager.log";
        options.env = {{"DBUS_SYSTEM_BUS_ADDRESS", m_bus.Address()}};
        ASSERT_TRUE(m_daemon.Start(
            {"unshare", "--net", "--mount", "--propagation", "private", "sh", "-c", script}, options))
            << m_daemon.Error();
        // Its settings are on the bus once it has loaded them and taken up the loopback device ("startup
        // complete" waits for udev, which never comes here).
        ASSERT_TRUE(
            qvpn::test::WaitForText(options.outputPath, "(lo): new Loopback device", 30000, m_daemon.Pid()))
            << "NetworkManager did not start (is unshare permitted here?):\n"
            << ReadFile(options.outputPath);
        NetworkManagerRasDriver::Options driverOptions;
        driverOptions.runtimeFile = m_dir + "/runtime/networkmanager";
        m_driver = std::make_unique<NetworkManagerRasDriver>(driverOptions);
    }

    void TearDown() override {
        m_driver.reset();
        m_daemon.Stop();
        m_bus.Stop();
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    std::string Keyfile() const { return ReadFile(m_dir + "/connections/" + kEntry + ".nmconnection"); }
    std::string Log() const { return ReadFile(m_dir + "/NetworkManager.log"); }

    std::string m_dir;
    qvpn::test::DBusDaemon m_bus;
    qvpn::test::ChildProcess m_daemon;
    std::unique_ptr<NetworkManagerRasDriver> m_driver;
};

TEST_F(NetworkManagerDaemon, EntryIsStoredAndReadBackWithEveryMappedSetting) {
    ASSERT_EQ(m_driver->ValidateEntryName("", kEntry), 0u) << Log();
    RASENTRYA entry = ClientEntry();
    ASSERT_EQ(m_driver->SetEntryProperties("", kEntry, entry), 0u) << Log();
    EXPECT_EQ(m_driver->ValidateEntryName("", kEntry), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    std::string keyfile = Keyfile();
    for (const char* line :
         {"id=Quorilan VPN Service", "type=vpn", "autoconnect=false",
          "service-type=org.freedesktop.NetworkManager.pptp", "password-flags=2", "refuse-eap=yes",
          "refuse-pap=yes", "require-mppe=no", "[ipv4]\nmethod=auto", "[ipv6]",
          "quorilan-vpn.ras.options=252708112", "quorilan-vpn.ras.redial-count=3"})
        EXPECT_NE(keyfile.find(line), std::string::npos) << line << " missing in\n" << keyfile;
    for (const char* absent : {"never-default=true", "refuse-chap", "refuse-mschap",
                               "password=", "[vpn-secrets]", "gateway=", "user="})
        EXPECT_EQ(keyfile.find(absent), std::string::npos) << absent << " in\n" << keyfile;

    RASENTRYA read;
    ASSERT_EQ(m_driver->GetEntryProperties("", kEntry, read), 0u);
    EXPECT_EQ(read.dwfOptions, entry.dwfOptions);
    EXPECT_EQ(read.dwfOptions2, entry.dwfOptions2);
    EXPECT_EQ(read.dwType, entry.dwType);
    EXPECT_EQ(read.dwEncryptionType, entry.dwEncryptionType);
    EXPECT_EQ(read.dwVpnStrategy, entry.dwVpnStrategy);
    EXPECT_EQ(read.dwfNetProtocols, entry.dwfNetProtocols);
    EXPECT_EQ(read.dwFramingProtocol, entry.dwFramingProtocol);
    EXPECT_STREQ(read.szDeviceType, entry.szDeviceType);
    EXPECT_EQ(read.dwRedialCount, entry.dwRedialCount);
    EXPECT_EQ(read.dwRedialPause, entry.dwRedialPause);
}

TEST_F(NetworkManagerDaemon, AnExistingEntryIsLeftUnchanged) {
    RASENTRYA entry = ClientEntry();
    strcpy(entry.szLocalPhoneNumber, "old.example.com");
    ASSERT_EQ(m_driver->SetEntryProperties("", kEntry, entry), 0u) << Log();
    std::string before = Keyfile();
    ASSERT_NE(before.find("gateway=old.example.com"), std::string::npos) << before;
    // What the client's entry creation does: ask first, and write only a new entry.
    EXPECT_EQ(m_driver->ValidateEntryName("", kEntry), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(Keyfile(), before);
    RASENTRYA read;
    ASSERT_EQ(m_driver->GetEntryProperties("", kEntry, read), 0u);
    EXPECT_STREQ(read.szLocalPhoneNumber, "old.example.com");
}

TEST_F(NetworkManagerDaemon, NothingIsActiveToListOrHangUp) {
    std::unique_ptr<qvpn::RasDriver> chosen = qvpn::MakeRasDriver("");
    EXPECT_NE(dynamic_cast<NetworkManagerRasDriver*>(chosen.get()), nullptr) << "NetworkManager answers";
    std::vector<qvpn::RasConnectionInfo> list;
    ASSERT_EQ(m_driver->EnumConnections(list), 0u);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(m_driver->HangUp(reinterpret_cast<HRASCONN>(1)), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    RAS_STATS stats;
    EXPECT_EQ(m_driver->GetStatistics(reinterpret_cast<HRASCONN>(1), stats),
              static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Here an activation cannot run: with no managed device NetworkManager has no connection for the
// VPN to go over, and refuses it before the plugin starts. The dial must say so, not hang, and the
// server and user of the dial must not reach the stored profile.
TEST_F(NetworkManagerDaemon, AnActivationWithoutANetworkIsRefusedAndStoresNothing) {
    ASSERT_EQ(m_driver->SetEntryProperties("", kEntry, ClientEntry()), 0u) << Log();
    std::string before = Keyfile();
    RasNotifications::Reset();
    qvpn::RasDialRequest request;
    request.entryName = kEntry;
    request.phoneNumber = "192.0.2.1";
    request.userName = "subscriber";
    request.password = "pass word";
    request.notifier = &RasNotifications::Notifier;
    HRASCONN handle = nullptr;
    EXPECT_EQ(m_driver->Dial(request, handle), static_cast<DWORD>(ERROR_AUTOMATIC_VPN_FAILED)) << Log();
    EXPECT_EQ(handle, nullptr);
    EXPECT_NE(Log().find("Could not find source connection"), std::string::npos) << Log();
    EXPECT_TRUE(RasNotifications::Events().empty());
    // The dial's values were applied in memory only.
    EXPECT_EQ(Keyfile(), before);
    RASENTRYA read;
    ASSERT_EQ(m_driver->GetEntryProperties("", kEntry, read), 0u);
    EXPECT_STREQ(read.szLocalPhoneNumber, "192.0.2.1");
    std::vector<qvpn::RasConnectionInfo> list;
    ASSERT_EQ(m_driver->EnumConnections(list), 0u);
    EXPECT_TRUE(list.empty());
}

} // namespace
