// The real "Quorilan VPN" program on a real X display (Xvfb, openbox) against the demo service web
// server and the simulated dial-up service, driven with real clicks and key presses. What the
// window shows is kept as screenshots in the test's output folder; what it does is read from the
// service's connection file, the phonebook and the registry.
#include "client/res/ClientResources.h"
#include "client/settings/RegistryEx.h"
#include "client/shell/QuorilanVPNDlg.h"
#include "client/shell/ServiceSettings.h"
#include "platform/services/Phonebook.h"
#include "platform/services/RasConnectionTable.h"
#include "platform/services/RegistryStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ClientState.h"
#include "tests/support/GuiApp.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"
#include "tests/support/XvfbDisplay.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <time.h>

namespace qvpn::test {
namespace {

// Where the program's controls are, from its own top-left corner.
struct Layout {
    CPoint userId, password, connect, disconnect, close, saveId, savePassword;
    CRect elapsed;
    CSize size;
};

class LayoutWindow : public CQuorilanVPNDlg {
public:
    CRect CloseButton() const {
        CRect close, minimize;
        GetCaptionButtonRects(close, minimize);
        return close;
    }
};

CPoint Centre(const CRect& r) {
    return CPoint(r.left + r.Width() / 2, r.top + r.Height() / 2);
}

int64_t MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

class ConnectionE2ETest : public testing::Test {
protected:
    void SetUp() override {
        m_root = MakeTempDir("service");
        std::string root = m_root;
        m_work = MakeTempDir("work");
        std::filesystem::copy_file(QVPN_CLIENT_PROGRAM, m_work + "/Quorilan VPN");
        // An empty version text is the one stored when nothing is stored: no hand-over to the updater.
        WriteFile(root + "/version.txt", "");
        WriteFile(root + "/servers.txt", "K1-1 서울|vpn1.test\n");
        m_serviceLog = root + "/requests.log";
        ChildOptions options;
        options.outputPath = root + "/service.out";
        std::string portFile = root + "/port";
        ASSERT_TRUE(m_service.Start({"/usr/bin/python3", QVPN_DEMO_SERVICE, "--version-file",
                                     root + "/version.txt", "--servers", root + "/servers.txt", "--log",
                                     m_serviceLog, "--port-file", portFile},
                                    options))
            << m_service.Error();
        ASSERT_TRUE(WaitForFile(portFile, 20000, m_service.Pid())) << ReadFile(root + "/service.out");
        m_baseUrl = "http://127.0.0.1:" + std::to_string(std::stoi(ReadFile(portFile))) + "/";
        WriteFile(m_work + "/Quorilan VPN.ini", "[SERVICE]\nBase URL=" + m_baseUrl + "\n");
        m_scenario = root + "/scenario.ini";
        WriteFile(m_scenario, "[vpn1.test]\nAccount=alice:secret\nStepDelay=20\n");
        // Room for the window at twice the scale too.
        m_display.SetScreen("2048x1536x24");
        ASSERT_TRUE(m_display.Start(MakeTempDir("display"))) << m_display.Error();
        // A window mapped while the window manager is still taking over the screen can stay unmapped
        // for good: wait until the manager answers for the screen.
        bool managed = false;
        for (int64_t deadline = MonotonicMs() + 20000; !managed && MonotonicMs() < deadline;)
            managed = Xdo({"get_num_desktops"}, false);
        ASSERT_TRUE(managed) << "openbox did not take over the screen";
        m_layout = MeasureLayout();
    }

    void TearDown() override {
        m_program.Stop();
        m_display.Stop();
        m_service.Stop();
    }

    // The same window, made from the same template in this process (offscreen), tells where its
    // controls are.
    Layout MeasureLayout() {
        GuiApp();
        static bool added = [] {
            AddResourceSet(&ClientResources());
            return true;
        }();
        (void)added;
        MessageBoxRecorder boxes;
        OverrideServiceBaseUrl(m_baseUrl.c_str());
        LayoutWindow window;
        Layout layout;
        EXPECT_TRUE(window.Create(102));
        CRect frame;
        window.GetWindowRect(&frame);
        auto place = [&](CWnd& control) {
            CRect r;
            control.GetWindowRect(&r);
            r.OffsetRect(-frame.left, -frame.top);
            return r;
        };
        layout.userId = Centre(place(window.m_editUserId));
        layout.password = Centre(place(window.m_editPassword));
        layout.connect = Centre(place(window.m_btnConnect));
        layout.disconnect = Centre(place(window.m_btnDisconnect));
        layout.saveId = Centre(place(window.m_chkSaveId));
        layout.savePassword = Centre(place(window.m_chkSavePassword));
        layout.elapsed = place(window.m_lblElapsed);
        CRect close = window.CloseButton();
        close.OffsetRect(-frame.left, -frame.top);
        layout.close = Centre(close);
        layout.size = frame.Size();
        window.DestroyWindow();
        OverrideServiceBaseUrl(nullptr);
        Pump();
        return layout;
    }

    // Starts the program and waits for its window; false when it did not show.
    bool StartProgram() {
        ChildOptions options;
        options.workDir = m_work;
        options.env = {{"DISPLAY", m_display.Name()},
                       {"QT_QPA_PLATFORM", "xcb"},
                       {"QVPN_DIALUP_DRIVER", "simulated"},
                       {"QVPN_DIALUP_SCENARIO", m_scenario},
                       // No session bus: without one named, the X11 one would be started for the
                       // display and outlive the test, and asking it about desktop settings can stall.
                       {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_root + "/no-session-bus"}};
        options.env.insert(options.env.end(), m_extraEnv.begin(), m_extraEnv.end());
        options.outputPath = m_work + "/program.out";
        if (!m_program.Start({m_work + "/Quorilan VPN"}, options)) {
            ADD_FAILURE() << m_program.Error();
            return false;
        }
        m_window = m_display.WaitForWindow("^Quorilan VPN$", 60000);
        if (!m_window) {
            Shot("connection-no-window.png");
            ADD_FAILURE() << "no window; the program " << (m_program.Running() ? "runs" : "ended") << ": "
                          << ReadFile(m_work + "/program.out");
            return false;
        }
        return Xdo({"windowactivate", "--sync", std::to_string(m_window)});
    }

    // Whether the whole window lies on the screen.
    bool OnScreen() {
        std::string shot = m_work + "/screen.png";
        int screenWidth = 0, screenHeight = 0;
        if (!m_display.Screenshot(shot) || !PngSize(shot, &screenWidth, &screenHeight))
            return false;
        std::string out = m_work + "/geometry";
        ChildProcess xdo;
        ChildOptions options;
        options.env = {{"DISPLAY", m_display.Name()}};
        options.outputPath = out;
        if (!xdo.Start({"xdotool", "getwindowgeometry", "--shell", std::to_string(m_window)}, options) ||
            !xdo.Wait(20000))
            return false;
        std::map<std::string, int> g;
        std::istringstream lines(ReadFile(out));
        for (std::string line; std::getline(lines, line);)
            if (size_t eq = line.find('='); eq != std::string::npos)
                g[line.substr(0, eq)] = atoi(line.c_str() + eq + 1);
        return g["WIDTH"] > 0 && g["X"] >= 0 && g["Y"] >= 0 && g["X"] + g["WIDTH"] <= screenWidth &&
               g["Y"] + g["HEIGHT"] <= screenHeight;
    }

    bool ListLoaded() { return ReadFile(m_serviceLog).find("/serverlist.xml") != std::string::npos; }

    bool Xdo(const std::vector<std::string>& args, bool mustSucceed = true) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess xdo;
        ChildOptions options;
        options.env = {{"DISPLAY", m_display.Name()}};
        if (!xdo.Start(argv, options) || !xdo.Wait(20000)) {
            ADD_FAILURE() << "xdotool " << args[0] << " did not run";
            return false;
        }
        bool succeeded = WIFEXITED(xdo.Status()) && WEXITSTATUS(xdo.Status()) == 0;
        if (!succeeded && mustSucceed)
            ADD_FAILURE() << "xdotool " << args[0] << " failed";
        return succeeded;
    }

    // The program's message box (it carries the same title as the main window), given the keyboard;
    // 0 when none came within `timeoutMs`.
    unsigned long WaitForBox(int timeoutMs) {
        return m_display.ActivateWindowOf(m_program.Pid(), m_window, timeoutMs);
    }

    // A left click at a point of the window.
    bool ClickAt(CPoint at) {
        return Xdo({"mousemove", "--sync", "--window", std::to_string(m_window), std::to_string(at.x),
                    std::to_string(at.y), "click", "1"});
    }
    bool Type(const std::string& text) { return Xdo({"type", "--delay", "40", text}); }
    bool Key(const std::string& key) { return Xdo({"key", key}); }

    void Shot(const std::string& name, unsigned long window = 0) {
        std::filesystem::create_directories(QVPN_TEST_OUTPUT_DIR);
        EXPECT_TRUE(m_display.Screenshot(std::string(QVPN_TEST_OUTPUT_DIR) + "/" + name, window)) << name;
    }

    // The pixels of the time line as shown now.
    std::string ElapsedPixels() {
        std::string path = m_work + "/elapsed.ppm";
        const CRect& r = m_layout.elapsed;
        ChildProcess shot;
        ChildOptions options;
        options.env = {{"DISPLAY", m_display.Name()}};
        std::string crop = std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + "+" +
                           std::to_string(r.left) + "+" + std::to_string(r.top);
        if (!shot.Start({"import", "-display", m_display.Name(), "-window", std::to_string(m_window), "-crop",
                         crop, "+repage", path},
                        options) ||
            !shot.Wait(20000))
            return "";
        return ReadFile(path);
    }

    bool WaitForConnections(size_t all, size_t up, int timeoutMs = 20000) {
        return WaitForChange(
            RasConnectionTable::DefaultPath(),
            [&] { return SimulatedConnections() == std::make_pair(all, up); }, timeoutMs, m_program.Pid());
    }

    ChildProcess m_service;
    ChildProcess m_program;
    XvfbDisplay m_display;
    std::string m_root, m_work, m_serviceLog, m_baseUrl, m_scenario;
    unsigned long m_window = 0;
    Layout m_layout;
    std::vector<std::pair<std::string, std::string>> m_extraEnv;
};

TEST_F(ConnectionE2ETest, ConnectsCountsTheTimeAndDisconnects) {
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(ListLoaded()) << "the window loaded no server list, so it has nothing to dial";
    EXPECT_TRUE(OnScreen());
    ASSERT_TRUE(ClickAt(m_layout.userId));
    ASSERT_TRUE(Type("alice"));
    ASSERT_TRUE(ClickAt(m_layout.password));
    ASSERT_TRUE(Type("secret"));
    // Both remember-me boxes, by real clicks: saving the password checks the ID box as well, so
    // click the ID box first and the password box second, each toggling once.
    ASSERT_TRUE(ClickAt(m_layout.saveId));
    ASSERT_TRUE(ClickAt(m_layout.savePassword));
    Shot("connection-typed.png", m_window);
    ASSERT_TRUE(ClickAt(m_layout.connect));

    ASSERT_TRUE(WaitForConnections(1, 1)) << ReadFile(m_work + "/program.out");
    // The login is saved right after the window has said "서비스 접속 완료".
    // With both boxes checked, all four values come, the password protected.
    auto passwordSaved = [] {
        CRegistryEx key;
        CString saved;
        return key.Open() && key.ReadString("UserPW", saved) && !saved.IsEmpty();
    };
    EXPECT_TRUE(WaitForChange(
        RegistryStore::DefaultPath(),
        [&] { return !StoredString("UserID").value_or("").empty() && passwordSaved(); }, 20000,
        m_program.Pid()));
    EXPECT_EQ(StoredDword("UserIDSave").value_or(0), 1u);
    EXPECT_EQ(StoredDword("UserPWSave").value_or(0), 1u);
    EXPECT_TRUE(std::filesystem::exists(Phonebook::DefaultPath()));

    // The time line changes every second: wait for two changes.
    std::string before = ElapsedPixels();
    int changes = 0;
    for (int64_t deadline = MonotonicMs() + 20000; changes < 2 && MonotonicMs() < deadline;) {
        std::string now = ElapsedPixels();
        if (!now.empty() && now != before)
            ++changes;
        before = now;
    }
    EXPECT_EQ(changes, 2) << "the time connected did not count";
    Shot("connection-connected.png", m_window);

    ASSERT_TRUE(ClickAt(m_layout.disconnect));
    EXPECT_TRUE(WaitForConnections(0, 0));
    Shot("connection-disconnected.png", m_window);
    EXPECT_TRUE(m_program.Running());
}

TEST_F(ConnectionE2ETest, AWrongPasswordShowsTheErrorBox) {
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(ListLoaded()) << "the window loaded no server list, so it has nothing to dial";
    ASSERT_TRUE(ClickAt(m_layout.userId));
    ASSERT_TRUE(Type("alice"));
    ASSERT_TRUE(Key("Tab"));
    ASSERT_TRUE(Type("wrong"));
    ASSERT_TRUE(Key("Return"));

    unsigned long box = m_display.WaitForWindow("^접속오류$", 20000);
    ASSERT_NE(box, 0ul) << ReadFile(m_work + "/program.out");
    Shot("connection-error-box.png");
    // The box comes before the hang-up: the failed dial is still listed.
    EXPECT_EQ(SimulatedConnections(), std::make_pair(size_t(1), size_t(0)));
    ASSERT_TRUE(Key("Return"));
    EXPECT_TRUE(WaitForConnections(0, 0));
    Shot("connection-error-after.png", m_window);
    EXPECT_EQ(StoredString("UserID").value_or(""), "");
    EXPECT_TRUE(m_program.Running());
}

TEST_F(ConnectionE2ETest, ClosingWhileConnectedHangsUp) {
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(ListLoaded()) << "the window loaded no server list, so it has nothing to dial";
    ASSERT_TRUE(ClickAt(m_layout.userId));
    ASSERT_TRUE(Type("alice"));
    ASSERT_TRUE(Key("Tab"));
    ASSERT_TRUE(Type("secret"));
    ASSERT_TRUE(Key("Return"));
    ASSERT_TRUE(WaitForConnections(1, 1)) << ReadFile(m_work + "/program.out");

    // The skinned close button asks first; the answer is yes.
    ASSERT_TRUE(ClickAt(m_layout.close));
    ASSERT_NE(WaitForBox(20000), 0ul);
    Shot("connection-closing.png");
    ASSERT_TRUE(Key("y"));
    ASSERT_TRUE(m_program.Wait(30000)) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(m_program.Status())) << m_program.Status() << ReadFile(m_work + "/program.out");
    EXPECT_EQ(SimulatedConnections(), std::make_pair(size_t(0), size_t(0)));
}

TEST_F(ConnectionE2ETest, WithAnEmptyServerListConnectDialsNothingAndSaysSo) {
    WriteFile(m_root + "/servers.txt", "");
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(ClickAt(m_layout.userId));
    ASSERT_TRUE(Type("alice"));
    ASSERT_TRUE(Key("Return"));
    unsigned long box = m_display.WaitForWindow("^Quorilan VPN 클라이언트$", 20000);
    ASSERT_NE(box, 0ul) << ReadFile(m_work + "/program.out");
    Shot("connection-no-servers.png");
    EXPECT_FALSE(std::filesystem::exists(Phonebook::DefaultPath()));
    EXPECT_EQ(SimulatedConnections(), std::make_pair(size_t(0), size_t(0)));
    ASSERT_TRUE(Key("Return"));
    EXPECT_TRUE(m_program.Running());
}

TEST_F(ConnectionE2ETest, AtTwiceTheScaleTheWindowKeepsItsLayoutAtTwiceTheSize) {
    m_extraEnv = {{"QT_SCALE_FACTOR", "2"}};
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(ListLoaded());
    std::string shot = std::string(QVPN_TEST_OUTPUT_DIR) + "/client-window-2x.png";
    Shot("client-window-2x.png", m_window);
    int width = 0, height = 0;
    ASSERT_TRUE(PngSize(shot, &width, &height));
    // The layout measured offscreen is the 1x one.
    EXPECT_EQ(width, 2 * m_layout.size.cx);
    EXPECT_EQ(height, 2 * m_layout.size.cy);
    EXPECT_TRUE(OnScreen());
}

} // namespace
} // namespace qvpn::test
