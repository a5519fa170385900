// The commands of the main window around a connection: disconnect (also in the middle of a dial),
// closing the window, and the Enter key.
#include "client/dialer/VpnDialer.h"
#include "platform/framework/QtBridge.h"
#include "tests/client/shell/ConnectionFixture.h"
#include "tests/support/GuiApp.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <functional>

namespace qvpn::test {
namespace {

// One press and release of Enter on the control, each a key event of its own.
void PressEnter(HWND control) {
    QWidget* widget = ClientWidget(control);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
    // sendEvent delivers each event synchronously, so the command has run by the time PressEnter
    // returns, and the checks right after it need no pumping.
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

bool Heard(DWORD state) {
    // WaitUntil calls the predicate with every notification recorded so far; it holds once any of
    // them carries the wanted state.
    return RasNotifications::WaitUntil([state](const std::vector<RasNotification>& events) {
        for (const RasNotification& n : events)
            if (n.state == state)
                return true;
        return false;
    });
}

// Connect is disabled first to show that the disconnect command enables it again even with nothing
// to hang up: there is no HangUp call and no message box.
TEST_F(ConnectionTest, DisconnectWithNothingUpStillEndsAndEnablesConnect) {
    m_window->m_btnConnect.EnableWindow(FALSE);
    Click(m_window->m_btnDisconnect.GetSafeHwnd());
    EXPECT_EQ(m_window->Status(), "서비스 접속 종료");
    EXPECT_TRUE(m_window->m_btnConnect.IsWindowEnabled());
    EXPECT_TRUE(m_window->m_btnDisconnect.IsWindowEnabled());
    EXPECT_EQ(m_service->Recorder().Calls("HangUp"), 0);
    EXPECT_TRUE(m_boxes->shown.empty());
}

TEST_F(ConnectionTest, DisconnectHangsUpAndKeepsTheLastTimeShown) {
    ConnectAndWait();
    // Five seconds on the service clock are shown by one Tick. The disconnect stops the timer, and
    // the time shown stays at 5 seconds.
    m_service->Advance(5000);
    m_window->Tick();
    Click(m_window->m_btnDisconnect.GetSafeHwnd());
    EXPECT_EQ(m_window->Status(), "서비스 접속 종료");
    ASSERT_EQ(m_service->Recorder().HungUp().size(), 1u);
    // The hang-up is given a non-null connection.
    EXPECT_NE(m_service->Recorder().HungUp()[0], nullptr);
    EXPECT_EQ(Connections(), 0u);
    EXPECT_FALSE(ElapsedTimerRuns());
    EXPECT_TRUE(m_window->m_btnConnect.IsWindowEnabled());
    EXPECT_TRUE(m_window->m_btnDisconnect.IsWindowEnabled());
    EXPECT_EQ(m_window->Elapsed(), " 0 시간 :  0 분 :  5 초");
}

// A dial the user gives up on while its notifications are still on their way to the window.
struct CancelCase {
    const char* name;
    const char* scenario;
    DWORD lastPosted; // the window is told to disconnect once this state has been posted
    // How many notifications the window handles in all, counting the late ones after the
    // disconnect.
    int notifications;
};

class ConnectionCancelTest : public ConnectionTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(ConnectionCancelTest, DisconnectCancelsTheDialAndItsLateNotificationsAreIgnored) {
    m_service->SetScenario(GetParam().scenario);
    Click(m_window->m_btnConnect.GetSafeHwnd());
    // Posted but not handled: the test does not let the window take messages meanwhile.
    ASSERT_TRUE(Heard(GetParam().lastPosted));
    Click(m_window->m_btnDisconnect.GetSafeHwnd());
    EXPECT_EQ(m_window->Status(), "서비스 접속 종료");
    ASSERT_EQ(m_service->Recorder().HungUp().size(), 1u);
    EXPECT_NE(m_service->Recorder().HungUp()[0], nullptr);
    EXPECT_EQ(Connections(), 0u);

    // Only now does the window take the queued notifications. The unchanged status, the enabled
    // Connect button, the stopped timer and the unsaved login show that each of them was ignored.
    ASSERT_TRUE(PumpUntil([&] { return m_window->events == GetParam().notifications; }));
    EXPECT_EQ(RasNotifications::Events().size(), size_t(GetParam().notifications));
    EXPECT_EQ(m_window->Status(), "서비스 접속 종료");
    EXPECT_TRUE(m_window->m_btnConnect.IsWindowEnabled());
    EXPECT_FALSE(ElapsedTimerRuns());
    // No login is saved, even in the case whose dial had already reached RASCS_Connected.
    EXPECT_EQ(SavedLogin(), "none");
    EXPECT_TRUE(m_boxes->shown.empty());

    // The next connect is a dial of its own again.
    m_service->SetScenario("[*]\nStepDelay=1\n");
    ConnectAndWait();
    EXPECT_EQ(m_window->Status(), "서비스 접속 완료");
    EXPECT_EQ(Connections(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ConnectionCancelTest,
    testing::Values(CancelCase{"while_dialing", "[*]\nStepDelay=1\nHoldAtState=3\n", 3, 4},
                    CancelCase{"connected_not_yet_told", "[*]\nStepDelay=1\n", RASCS_Connected, 20}),
    [](const testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

struct CloseCase {
    const char* name;
    const char* scenario;
    // before brings the window to the state under test; hangUps is how many HangUp calls the close
    // must make.
    std::function<void(ConnectionTest&)> before;
    int hangUps;
};

class ConnectionCloseTest : public ConnectionTest, public testing::WithParamInterface<CloseCase> {
public:
    void Connect() { ConnectAndWait(); }
    void StartDial() {
        Click(m_window->m_btnConnect.GetSafeHwnd());
        // State 3 is the one a HoldAtState=3 scenario stops at, so the dial is still under way
        // when this returns.
        ASSERT_TRUE(Heard(3));
    }
    void Advance(int64_t ms) { m_service->Advance(ms); }
};

TEST_P(ConnectionCloseTest, ClosingHangsUpOnlyWhatIsStillThere) {
    m_service->SetScenario(GetParam().scenario);
    GetParam().before(*this);
    // Notifications heard before the close; the close must add none.
    size_t heard = RasNotifications::Events().size();
    CloseWindow();
    EXPECT_EQ(m_service->Recorder().Calls("HangUp"), GetParam().hangUps);
    EXPECT_EQ(Connections(), 0u);
    EXPECT_EQ(RasNotifications::Events().size(), heard);
}

INSTANTIATE_TEST_SUITE_P(
    States, ConnectionCloseTest,
    testing::Values(CloseCase{"connected", "[*]\nStepDelay=1\n",
                              [](ConnectionTest& t) { static_cast<ConnectionCloseTest&>(t).Connect(); }, 1},
                    CloseCase{"link_dropped_unnoticed", "[*]\nStepDelay=1\nDropAfter=2\n",
                              [](ConnectionTest& t) {
                                  // After Connect, 2000 ms on the service clock under DropAfter=2
                                  // ends the link before the window notices, and the close then
                                  // hangs up nothing.
                                  auto& c = static_cast<ConnectionCloseTest&>(t);
                                  c.Connect();
                                  c.Advance(2000);
                              },
                              0},
                    CloseCase{"never_dialled", "[*]\nStepDelay=1\n", [](ConnectionTest&) {}, 0},
                    CloseCase{"dialing", "[*]\nStepDelay=1\nHoldAtState=3\n",
                              [](ConnectionTest& t) { static_cast<ConnectionCloseTest&>(t).StartDial(); },
                              1}),
    [](const testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

struct FocusCase {
    const char* name;
    // Returns the control that gets the focus before Enter is pressed.
    std::function<HWND(ConnectionWindow&)> control;
    // The state the Connect button is put in first; the disabled cases show that Enter dials even
    // when the button could not be clicked.
    bool connectEnabled;
};

class ConnectionEnterTest : public ConnectionTest, public testing::WithParamInterface<FocusCase> {};

TEST_P(ConnectionEnterTest, EnterRunsTheConnectCommandWhateverHasTheFocus) {
    m_window->m_btnConnect.EnableWindow(GetParam().connectEnabled);
    HWND control = GetParam().control(*m_window);
    ::SetFocus(control);
    PressEnter(control);
    EXPECT_EQ(m_window->Status(), "서비스 접속중...");
    EXPECT_FALSE(m_window->m_btnConnect.IsWindowEnabled());
    EXPECT_EQ(m_service->Recorder().Calls("Dial"), 1);
    ASSERT_TRUE(PumpUntil([&] { return m_window->Status() == "서비스 접속 완료"; })) << m_window->Status();
    // Enter ran the connect command and nothing else: the window is still there once connected.
    EXPECT_TRUE(m_window->IsWindow());
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ConnectionEnterTest,
    testing::Values(
        FocusCase{"user_id", [](ConnectionWindow& w) { return w.m_editUserId.GetSafeHwnd(); }, true},
        FocusCase{"password", [](ConnectionWindow& w) { return w.m_editPassword.GetSafeHwnd(); }, true},
        FocusCase{"password_connect_disabled",
                  [](ConnectionWindow& w) { return w.m_editPassword.GetSafeHwnd(); }, false},
        FocusCase{"server_list", [](ConnectionWindow& w) { return w.m_cmbServer.GetSafeHwnd(); }, true},
        FocusCase{"window", [](ConnectionWindow& w) { return w.GetSafeHwnd(); }, false}),
    [](const testing::TestParamInfo<FocusCase>& info) { return info.param.name; });

TEST_F(ConnectionTest, ASecondEnterDuringTheDialRunsTheCommandButLeavesTheDialAlone) {
    m_service->SetScenario("[*]\nStepDelay=1\nHoldAtState=3\n");
    HWND password = m_window->m_editPassword.GetSafeHwnd();
    PressEnter(password);
    // The held dial has sent four notifications, the last one for state 3.
    ASSERT_TRUE(PumpUntil([&] { return m_window->events == 4; }));
    EXPECT_EQ(m_window->Status(), Utf8(CVpnDialer::StateText(3)));

    PressEnter(password);
    // The second Enter runs the command again, which validates the entry name a second time and
    // puts the connecting text back, but it starts no second Dial while one is running.
    EXPECT_EQ(m_service->Recorder().Calls("ValidateEntryName"), 2);
    EXPECT_EQ(m_window->Status(), "서비스 접속중...");
    EXPECT_EQ(m_service->Recorder().Calls("Dial"), 1);
    EXPECT_EQ(Connections(), 1u);

    // The dial that runs still speaks for the window.
    m_window->Notify(RASCS_Connected, 0);
    EXPECT_EQ(m_window->Status(), "서비스 접속 완료");
    EXPECT_TRUE(ElapsedTimerRuns());
}

// Tick on the focus timer moves the focus and kills the timer, so the later KillTimer finds
// nothing and returns false; this tick fetches no statistics.
TEST_F(ConnectionTest, TheFocusTimerMovesTheFocusToThePasswordOnce) {
    m_window->SetTimer(TIMER_FOCUS_PASSWORD, 100, nullptr);
    m_window->m_editUserId.SetFocus();
    m_window->Tick(TIMER_FOCUS_PASSWORD);
    EXPECT_EQ(::GetFocus(), m_window->m_editPassword.GetSafeHwnd());
    EXPECT_FALSE(m_window->KillTimer(TIMER_FOCUS_PASSWORD));
    EXPECT_EQ(m_service->Recorder().Calls("GetStatistics"), 0);
}

} // namespace
} // namespace qvpn::test
