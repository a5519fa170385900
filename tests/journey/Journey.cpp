#include "tests/journey/Journey.h"

#include "platform/services/RasConnectionTable.h"
#include "tests/support/ClientState.h"
#include "tests/support/DemoKey.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace qvpn::test {

void Journey::SetUp() {
    ASSERT_TRUE(ReadDemoKey(&m_key)) << "no demo key at " << QVPN_DEMO_KEY;
    if (!UpdaterTrustsDemoKey())
        GTEST_SKIP() << "this build trusts its own publisher keys (QVPN_PUBLISHER_KEYS), not the demo key "
                        "the update server's modules are signed with";
    // The updater and the client it starts are started detached; they stay ours to wait for and end.
    AdoptOrphans();
    m_root = MakeTempDir("journey");
    m_events = ProgramEvents(m_root + "/events");

    // The program folder, as the launcher of an installed copy keeps it for the user.
    m_app = m_root + "/Quorilan 프로그램";
    std::filesystem::create_directories(m_app);
    std::filesystem::copy_file(QVPN_CLIENT_PROGRAM, m_app + "/Quorilan VPN");
    std::filesystem::copy_file(QVPN_UPDATER_PROGRAM, m_app + "/Quorilan_Update");
    // Installed well before the update was published.
    SetFileTime(m_app + "/Quorilan VPN", 1704067200);

    // The update server: a new client (a copy of the real one, signed) and a file served slowly
    // enough to see the updater's window at work.
    m_www = MakeTempDir("www");
    std::filesystem::create_directories(m_www + "/update");
    std::filesystem::copy_file(QVPN_CLIENT_PROGRAM, m_www + "/update/Quorilan VPN");
    std::string error;
    ASSERT_TRUE(CCodeSignature::SignFile(m_www + "/update/Quorilan VPN", m_key, &error)) << error;
    WriteFileAt(m_www + "/slow/notice.dat", std::string(kNoticeSize, 'n'), time(nullptr));
    WriteFile(m_www + "/update/Ver.txt", "; Quorilan VPN modules\n"
                                         "notice.dat|slow/notice.dat|F\n"
                                         "Quorilan VPN|update/Quorilan VPN|E\n");
    ASSERT_TRUE(m_updates.Start(m_www, &error)) << error;
    WriteFile(
        m_app + "/Dawnrig_Update.ini",
        "[SERVER]\nRemote Address=127.0.0.1\nProtocol=HTTP\nRemote Port=" + std::to_string(m_updates.Port()) +
            "\nRemote Version File=update/Ver.txt\n[LOCAL]\nLocal Version File=Ver.txt\n"
            "Default Exec File=Quorilan VPN\n");

    // The service web server. An empty version text is what a user without stored settings has, so
    // the first start opens the window.
    m_versionFile = m_root + "/version.txt";
    WriteFile(m_versionFile, "");
    WriteFile(m_root + "/servers.txt", "K1-1 서울|vpn1.test\n");
    m_serviceLog = m_root + "/requests.log";
    ChildOptions service;
    service.outputPath = m_root + "/service.out";
    std::string portFile = m_root + "/service.port";
    ASSERT_TRUE(
        m_service.Start({"/usr/bin/python3", QVPN_DEMO_SERVICE, "--version-file", m_versionFile, "--servers",
                         m_root + "/servers.txt", "--log", m_serviceLog, "--port-file", portFile},
                        service))
        << m_service.Error();
    ASSERT_TRUE(WaitForFile(portFile, 20000, m_service.Pid())) << ReadFile(service.outputPath);
    WriteFile(m_app + "/Quorilan VPN.ini", "[SERVICE]\nBase URL=http://127.0.0.1:" +
                                               std::to_string(std::stoi(ReadFile(portFile))) + "/\n");

    m_scenario = m_root + "/scenario.ini";
    WriteFile(m_scenario,
              std::string("[vpn1.test]\nAccount=") + kUserId + ":" + kPassword + "\nStepDelay=20\n");

    ASSERT_TRUE(m_display.Start(MakeTempDir("display"))) << m_display.Error();
    // A session bus of the test's own, with nothing on it but the accessibility bus launcher: no
    // keyring (the protection key goes to its file) and no desktop settings to wait for.
    ASSERT_TRUE(m_session.Start(MakeTempDir("session"), "session")) << m_session.Error();
    ChildOptions launcher;
    launcher.env = {{"DISPLAY", m_display.Name()}, {"DBUS_SESSION_BUS_ADDRESS", m_session.Address()}};
    launcher.outputPath = m_root + "/a11y-launcher.out";
    ASSERT_TRUE(m_a11yLauncher.Start({QVPN_A11Y_BUS_LAUNCHER, "--launch-immediately", "--a11y=1"}, launcher))
        << m_a11yLauncher.Error() << " (tools/setup.sh installs at-spi2-core)";
    ASSERT_TRUE(AccessibleTree::WaitForBus(m_session.Address(), 30000, &error))
        << error << ReadFile(launcher.outputPath);
    m_baseline = ChildPids();
}

void Journey::TearDown() {
    if (HasFailure() && !m_display.Name().empty())
        Shot(99, "at-failure");
    // Whatever the programs left running (the updater, the client it started) ends with the test.
    for (int pid : ChildPids()) {
        if (std::find(m_baseline.begin(), m_baseline.end(), pid) == m_baseline.end() &&
            WaitForExit(pid, 0) == -1) {
            kill(pid, SIGKILL);
            WaitForExit(pid, 5000);
        }
    }
    m_a11yLauncher.Stop();
    m_session.Stop();
    m_display.Stop();
    m_updates.Stop();
    m_service.Stop();
}

bool Journey::StartClient(ChildProcess& client) {
    ChildOptions options;
    options.workDir = m_app;
    options.env = {{"DISPLAY", m_display.Name()},
                   {"QT_QPA_PLATFORM", "xcb"},
                   {"QVPN_DIALUP_DRIVER", "simulated"},
                   {"QVPN_DIALUP_SCENARIO", m_scenario},
                   {"QVPN_TEST_EVENTS", m_events.Path()},
                   // Boxes are shown and answered by key presses, as a person does.
                   {"QVPN_TEST_BOXES", "show"},
                   {"DBUS_SESSION_BUS_ADDRESS", m_session.Address()},
                   // Qt speaks to the accessibility bus only when something asks it to.
                   {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
    options.outputPath = m_root + "/programs.out";
    if (!client.Start({m_app + "/Quorilan VPN"}, options)) {
        ADD_FAILURE() << client.Error();
        return false;
    }
    return true;
}

unsigned long Journey::WaitForClientWindow() {
    return m_display.WaitForWindow("^Quorilan VPN$", 60000);
}

AccessibleTree Journey::ClientTree(const std::string& until, int timeoutMs) {
    AccessibleTree tree;
    if (!tree.Read(m_session.Address(), kClientTitle, until, timeoutMs))
        ADD_FAILURE() << "the client's window never showed /" << until << "/; it showed:\n" << tree.Text();
    return tree;
}

const AccessibleObject& Journey::Must(const AccessibleTree& tree, const std::string& role,
                                      const std::string& name) {
    static const AccessibleObject none;
    const AccessibleObject* found = tree.Find(role, name);
    if (!found) {
        ADD_FAILURE() << "no " << role << " \"" << name << "\" in\n" << tree.Text();
        return none;
    }
    return *found;
}

int Journey::AnswerBox(int pid, unsigned long mainWindow, const std::string& caption, size_t mark,
                       const std::string& key, int step, const std::string& name) {
    // Painted: its line comes once the box is on its way to the screen.
    if (!m_events.WaitFor("window\t" + caption, mark, 20000, pid)) {
        ADD_FAILURE() << "the box \"" << caption << "\" was not shown:\n" << ReadFile(m_events.Path());
        return -1;
    }
    if (!m_display.ActivateWindowOf(pid, mainWindow, 20000)) {
        ADD_FAILURE() << "the box \"" << caption << "\" has no window to answer";
        return -1;
    }
    Shot(step, name);
    if (!Key(key))
        return -1;
    std::string prefix = "answer\t" + caption + "\t";
    int answer = -1;
    auto answered = [&] {
        for (const std::string& line : m_events.LinesSince(mark))
            if (line.rfind(prefix, 0) == 0) {
                answer = atoi(line.c_str() + prefix.size());
                return true;
            }
        return false;
    };
    if (!WaitForChange(m_events.Path(), answered, 20000, pid))
        ADD_FAILURE() << "the box \"" << caption << "\" took no answer:\n" << ReadFile(m_events.Path());
    return answer;
}

bool Journey::ClickOn(const AccessibleObject& object) {
    if (object.width <= 0 || object.height <= 0) {
        ADD_FAILURE() << object.role << " \"" << object.name << "\" has no place on the screen";
        return false;
    }
    // A move to where the pointer is already never completes, and a window that appeared under the
    // pointer has seen no move over its button: step aside first.
    std::string where;
    if (!m_display.Run({"xdotool", "getmouselocation", "--shell"}, &where))
        return false;
    std::string x = std::to_string(object.CentreX()), y = std::to_string(object.CentreY());
    if (where.find("X=" + x + "\n") != std::string::npos &&
        where.find("Y=" + y + "\n") != std::string::npos &&
        !m_display.Run({"xdotool", "mousemove_relative", "--sync", "1", "1"}))
        return false;
    return m_display.Run({"xdotool", "mousemove", "--sync", x, y, "click", "1"});
}

bool Journey::Type(const std::string& text) {
    return m_display.Run({"xdotool", "type", "--delay", "40", text});
}

bool Journey::Key(const std::string& key) {
    return m_display.Run({"xdotool", "key", key});
}

void Journey::Shot(int step, const std::string& name) {
    std::filesystem::create_directories(QVPN_TEST_OUTPUT_DIR);
    char number[16];
    snprintf(number, sizeof number, "%02d-", step);
    std::string path = std::string(QVPN_TEST_OUTPUT_DIR) + "/" + number + name + ".png";
    EXPECT_TRUE(m_display.Screenshot(path)) << path;
}

bool Journey::WaitForConnections(size_t all, size_t up, int pid, int timeoutMs) {
    return WaitForChange(
        RasConnectionTable::DefaultPath(), [&] { return SimulatedConnections() == std::make_pair(all, up); },
        timeoutMs, pid);
}

int Journey::WindowPid(unsigned long window) {
    std::string out;
    if (!m_display.Run({"xdotool", "getwindowpid", std::to_string(window)}, &out))
        return -1;
    return atoi(out.c_str());
}

} // namespace qvpn::test
