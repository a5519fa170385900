#include "tests/platform/services/NetworkManagerStandIn.h"

#include "tests/support/TestFiles.h"
#include "tests/support/Waiting.h"

#include <QCoreApplication>

#include <cstdlib>
#include <cstring>

namespace qvpn::test {

void NetworkManagerStandIn::SetUp() {
    // The driver's thread runs a Qt event loop, which needs the process's application object, as
    // the client has one.
    if (!QCoreApplication::instance()) {
        // These are static because QCoreApplication keeps references to argc and argv, so they
        // must outlive the application object.
        static int argc = 1;
        static char name[] = "networkmanager_driver_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives as long as the process
    }
    m_dir = MakeTempDir("nm");
    ASSERT_TRUE(m_bus.Start(m_dir)) << m_bus.Error();
    // The driver made in this process reads this variable, so it talks to the private bus instead
    // of the host's.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus.Address().c_str(), 1);
}

void NetworkManagerStandIn::TearDown() {
    m_driver.reset();
    m_standIn.Stop();
    m_bus.Stop();
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

void NetworkManagerStandIn::StartStandIn(const std::string& script) {
    WriteFile(m_dir + "/script.json", script);
    ChildOptions options;
    options.outputPath = m_dir + "/standin.out";
    // The child gets the bus address explicitly, not by inheriting it.
    options.env = {{"DBUS_SYSTEM_BUS_ADDRESS", m_bus.Address()}};
    ASSERT_TRUE(m_standIn.Start({"/usr/bin/python3", QVPN_NM_STANDIN, "--script", m_dir + "/script.json",
                                 "--log", m_dir + "/standin.log"},
                                options))
        << m_standIn.Error();
    // If the ready event never appears, the failure shows the child's captured output plus a hint
    // about the Python packages it needs.
    ASSERT_TRUE(WaitForText(m_dir + "/standin.log", "\"event\": \"ready\"", 20000, m_standIn.Pid()))
        << ReadFile(m_dir + "/standin.out") << " (tools/setup.sh installs python3-dbus and python3-gi)";
    RestartDriver();
}

void NetworkManagerStandIn::RestartDriver() {
    // The old driver is destroyed before the new one is made, so two drivers never hold the same
    // runtime file at once.
    m_driver.reset();
    NetworkManagerRasDriver::Options options;
    options.runtimeFile = m_dir + "/runtime/networkmanager";
    // The driver reads time from the atomic m_clock, so a test moves time by storing into it; it
    // starts at 5000000.
    options.clock = [this] { return m_clock.load(); };
    m_driver = std::make_unique<NetworkManagerRasDriver>(options);
}

std::string NetworkManagerStandIn::Log() const {
    return ReadFile(m_dir + "/standin.log");
}

int NetworkManagerStandIn::Calls(const std::string& method) const {
    // The needle includes the closing quote, so Calls("Add") does not count "AddConnection".
    // Searching again from at + 1 counts every occurrence; for example, two logged calls give 2.
    std::string log = Log(), needle = "\"call\": \"" + method + "\"";
    int n = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
        ++n;
    return n;
}

bool NetworkManagerStandIn::WaitForLog(const std::string& text) const {
    return WaitForText(m_dir + "/standin.log", text, 10000, m_standIn.Pid());
}

std::string NetworkManagerStandIn::Profile(int number) const {
    return ReadFile(m_dir + "/profile-" + std::to_string(number) + ".txt");
}

// The entry is zeroed and left without a phone number, so the server address is given only when
// dialing.
RASENTRYA ClientEntry() {
    RASENTRYA entry;
    memset(&entry, 0, sizeof entry);
    entry.dwSize = RASENTRYA_SIZE;
    entry.dwfOptions = 0x0F100510;
    entry.dwfNetProtocols = RASNP_Ip;
    entry.dwFramingProtocol = RASFP_Ppp;
    strcpy(entry.szDeviceType, RASDT_Vpn);
    entry.dwType = RASET_Vpn;
    entry.dwEncryptionType = ET_Optional;
    entry.dwVpnStrategy = VS_PptpFirst;
    entry.dwfOptions2 = RASEO2_DontNegotiateMultilink;
    entry.dwRedialCount = 3;
    entry.dwRedialPause = 60;
    return entry;
}

} // namespace qvpn::test
