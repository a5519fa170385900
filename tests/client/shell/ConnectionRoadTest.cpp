// The road of a connection through the main window over the simulated service: dialing, the
// status line, the connected state, the time connected, errors and the end of the link.
#include "client/dialer/VpnDialer.h"
#include "tests/client/shell/ConnectionFixture.h"
#include "tests/support/GuiApp.h"

#include <thread>

namespace qvpn::test {
namespace {

// The texts of dialer states 0 through 18 in order, the status sequence of a full dial before
// completion.
std::vector<std::string> ProgressTexts() {
    std::vector<std::string> texts;
    for (UINT state = 0; state <= 18; ++state)
        texts.push_back(Utf8(CVpnDialer::StateText(state)));
    return texts;
}

TEST_F(ConnectionTest, ConnectsShowingEachStateThenCompletesAndRemembersTheLogin) {
    EXPECT_EQ(m_window->Status(), "서비스 미접속");
    Click(m_window->m_btnConnect.GetSafeHwnd());
    // The command itself says so before anything is heard from the service.
    EXPECT_EQ(m_window->Status(), "서비스 접속중...");
    EXPECT_FALSE(m_window->m_btnConnect.IsWindowEnabled());
    // No notification has been handled yet, so the status above came from the click alone.
    EXPECT_EQ(m_window->events, 0);
    std::string before = SavedLogin();
    EXPECT_EQ(before, "none");

    ASSERT_TRUE(PumpUntil([&] { return m_window->Status() == "서비스 접속 완료"; })) << m_window->Status();
    std::vector<std::string> expected = ProgressTexts();
    expected.push_back("서비스 접속 완료");
    // One status per handled notification: 19 state texts, then the completion text.
    EXPECT_EQ(m_window->statuses, expected);
    // Every notification was delivered on a thread other than the test's.
    for (const RasNotification& n : RasNotifications::Events())
        EXPECT_NE(n.thread, std::this_thread::get_id()) << "state " << n.state;

    RasDialRequest dial = m_service->Recorder().LastDial();
    EXPECT_EQ(dial.entryName, "Quorilan VPN Service");
    EXPECT_EQ(dial.phoneNumber, kAddress);
    EXPECT_EQ(dial.userName, "alice");
    EXPECT_EQ(dial.password, "secret");
    EXPECT_EQ(dial.domain, "");
    EXPECT_EQ(dial.phonebook, "");
    RASENTRYA entry;
    DWORD size = sizeof entry;
    memset(&entry, 0, sizeof entry);
    entry.dwSize = RASENTRYA_SIZE;
    // Reads back the phonebook entry the window wrote before dialing.
    ASSERT_EQ(RasGetEntryPropertiesA(nullptr, "Quorilan VPN Service", &entry, &size, nullptr, nullptr), 0u);
    EXPECT_EQ(entry.dwfOptions, 0x0F100510u);
    EXPECT_STREQ(entry.szDeviceType, "vpn");
    EXPECT_EQ(entry.dwfNetProtocols, 4u);
    EXPECT_EQ(entry.dwFramingProtocol, 1u);

    EXPECT_FALSE(m_window->m_btnConnect.IsWindowEnabled());
    EXPECT_TRUE(m_window->m_btnDisconnect.IsWindowEnabled());
    EXPECT_TRUE(ElapsedTimerRuns());
    EXPECT_TRUE(m_window->m_dialer.IsConnected());
    EXPECT_TRUE(m_boxes->shown.empty());
    ExpectLoginSavedByTheWindow();
}

TEST_F(ConnectionTest, ShowsTheTimeConnectedEverySecondRightAligned) {
    ConnectAndWait();
    ASSERT_EQ(m_window->Status(), "서비스 접속 완료");
    struct Case {
        int seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, " 0 시간 :  0 분 :  0 초"},     {59, " 0 시간 :  0 분 : 59 초"},
        {60, " 0 시간 :  1 분 :  0 초"},    {3599, " 0 시간 : 59 분 : 59 초"},
        {3600, " 1 시간 :  0 분 :  0 초"},  {3601, " 1 시간 :  0 분 :  1 초"},
        {36061, "10 시간 :  1 분 :  1 초"}, {359999, "99 시간 : 59 분 : 59 초"},
    };
    int at = 0;
    for (const Case& c : cases) {
        // The service clock moves by the difference from the previous case, so the cases add up.
        // For example, going from 3599 to 3600 advances it by 1000 ms.
        m_service->Advance(int64_t(c.seconds - at) * 1000);
        at = c.seconds;
        // Tick sends WM_TIMER directly, without waiting for the real timer.
        m_window->Tick();
        EXPECT_EQ(m_window->Elapsed(), c.text) << c.seconds << " s";
    }
    // A part of a second does not count.
    m_service->Advance(999);
    m_window->Tick();
    EXPECT_EQ(m_window->Elapsed(), "99 시간 : 59 분 : 59 초");
    EXPECT_TRUE(ElapsedTimerRuns());
    // Ticking a live link never hangs up.
    EXPECT_EQ(m_service->Recorder().Calls("HangUp"), 0);
}

TEST_F(ConnectionTest, AnErrorIsShownInABoxBeforeTheStatusAndTheHangUp) {
    // The account accepts only the password "right", while the fixture typed "secret", so
    // authentication fails.
    m_service->SetScenario("[*]\nStepDelay=1\nAccount=alice:right\n");
    ConnectAndWait();
    ASSERT_EQ(m_boxes->shown.size(), 1u);
    const ShownBox& box = m_boxes->shown[0];
    EXPECT_EQ(box.text, ServiceText(691));
    EXPECT_EQ(box.caption, "접속오류");
    EXPECT_EQ(box.type, MB_ICONHAND);
    EXPECT_EQ(box.owner, m_window->GetSafeHwnd());
    // It failed at authentication (state 5): the state before it still showed, nothing was hung up.
    EXPECT_EQ(box.statusThen, Utf8(CVpnDialer::StateText(4)));
    // The box came while the status still showed state 4, and before any hang-up.
    EXPECT_EQ(box.hangUpsThen, 0);

    EXPECT_EQ(m_window->Status(), "서비스 접속 오류");
    // After the box there is exactly one hang-up, of a non-null handle.
    ASSERT_EQ(m_service->Recorder().HungUp().size(), 1u);
    EXPECT_NE(m_service->Recorder().HungUp()[0], nullptr);
    EXPECT_EQ(Connections(), 0u);
    EXPECT_TRUE(m_window->m_btnConnect.IsWindowEnabled());
    EXPECT_FALSE(ElapsedTimerRuns());
    // A failed dial leaves no saved login.
    EXPECT_EQ(SavedLogin(), "none");

    // The user can try again at once, and this time the password is right.
    m_window->m_editPassword.SetWindowText("right");
    ConnectAndWait();
    EXPECT_EQ(m_window->Status(), "서비스 접속 완료");
    // The successful second dial shows no further box.
    EXPECT_EQ(m_boxes->shown.size(), 1u);
}

TEST_F(ConnectionTest, DisconnectedStateWithoutErrorFinishesThenHangsUpOnTheNextTick) {
    // HoldAtState=3 stops the service after state 3, so the test can send the next notification
    // itself.
    m_service->SetScenario("[*]\nStepDelay=1\nHoldAtState=3\n");
    Click(m_window->m_btnConnect.GetSafeHwnd());
    // Four events are states 0 through 3.
    ASSERT_TRUE(PumpUntil([&] { return m_window->events == 4; }));
    ASSERT_EQ(m_window->Status(), Utf8(CVpnDialer::StateText(3)));

    // Disconnected with no error code is handled as completion: the login is saved and the timer
    // runs.
    m_window->Notify(RASCS_Disconnected, 0);
    EXPECT_EQ(m_window->Status(), "서비스 접속 완료");
    EXPECT_TRUE(m_window->m_btnDisconnect.IsWindowEnabled());
    EXPECT_TRUE(ElapsedTimerRuns());
    ExpectLoginSavedByTheWindow();
    EXPECT_EQ(m_service->Recorder().Calls("HangUp"), 0);

    m_window->Tick();
    // The hang-up waits for the next tick, which then finds no live link.
    EXPECT_EQ(m_service->Recorder().Calls("HangUp"), 1);
    EXPECT_EQ(Connections(), 0u);
    EXPECT_FALSE(ElapsedTimerRuns());
    EXPECT_TRUE(m_window->m_btnConnect.IsWindowEnabled());
    EXPECT_EQ(m_window->Status(), "서비스 접속 완료");
    // The elapsed line is cleared here, unlike after a dropped link.
    EXPECT_EQ(m_window->Elapsed(), "");
    EXPECT_TRUE(m_boxes->shown.empty());
}

TEST_F(ConnectionTest, ADroppedLinkIsNoticedOnTheNextTickWithoutABox) {
    // DropAfter=30 ends the link once 30 s have passed on the service clock.
    m_service->SetScenario("[*]\nStepDelay=1\nDropAfter=30\n");
    ConnectAndWait();
    m_service->Advance(29000);
    m_window->Tick();
    EXPECT_EQ(m_window->Elapsed(), " 0 시간 :  0 분 : 29 초");
    EXPECT_EQ(m_service->Recorder().Calls("HangUp"), 0);

    m_service->Advance(1000);
    m_window->Tick();
    // At 30 s the tick finds the link gone and hangs up, with no box.
    EXPECT_EQ(m_service->Recorder().Calls("HangUp"), 1);
    EXPECT_FALSE(ElapsedTimerRuns());
    EXPECT_TRUE(m_window->m_btnConnect.IsWindowEnabled());
    // Both lines keep what they said.
    EXPECT_EQ(m_window->Status(), "서비스 접속 완료");
    // The tick that found the drop did not write the elapsed time, so 29 s stays.
    EXPECT_EQ(m_window->Elapsed(), " 0 시간 :  0 분 : 29 초");
    EXPECT_TRUE(m_boxes->shown.empty());
}

struct RefusalCase {
    const char* name;
    DWORD code;
};

class ConnectionRefusedTest : public ConnectionTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(ConnectionRefusedTest, ARefusedDialIsShownAndConnectIsEnabledAgain) {
    // The box is already recorded when Click returns, with Dial called once and no notification
    // handled.
    m_service->SetScenario("[*]\nRefuse=" + std::to_string(GetParam().code) + "\n");
    Click(m_window->m_btnConnect.GetSafeHwnd());
    ASSERT_EQ(m_boxes->shown.size(), 1u);
    const ShownBox& box = m_boxes->shown[0];
    EXPECT_EQ(box.text, ServiceText(GetParam().code));
    EXPECT_EQ(box.caption, "접속오류");
    EXPECT_EQ(box.type, MB_ICONHAND);
    EXPECT_EQ(box.owner, m_window->GetSafeHwnd());
    EXPECT_EQ(box.statusThen, "서비스 접속중...");
    EXPECT_EQ(m_window->Status(), "서비스 접속 오류");
    EXPECT_TRUE(m_window->m_btnConnect.IsWindowEnabled());
    EXPECT_EQ(m_service->Recorder().Calls("Dial"), 1);
    EXPECT_EQ(Connections(), 0u);
    Pump();
    // Pumping the queue still delivers no notification, so the refused dial posted none.
    EXPECT_EQ(m_window->events, 0);
    EXPECT_EQ(SavedLogin(), "none");
}

// Each case is named by its name field in the test name.
INSTANTIATE_TEST_SUITE_P(Codes, ConnectionRefusedTest,
                         testing::Values(RefusalCase{"service_down", 711}, RefusalCase{"busy", 676},
                                         RefusalCase{"unknown_code", 4321}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(ConnectionTest, WithoutServersNothingIsDialledAndTheWindowSaysSo) {
    m_window->m_serverList.RemoveAll();
    m_window->m_cmbServer.ResetContent();
    // -1 marks no selection, together with the emptied list and combo box.
    m_window->m_nServerIndex = -1;
    Click(m_window->m_btnConnect.GetSafeHwnd());
    ASSERT_EQ(m_boxes->shown.size(), 1u);
    EXPECT_EQ(m_boxes->shown[0].owner, m_window->GetSafeHwnd());
    EXPECT_EQ(m_boxes->shown[0].caption, "Quorilan VPN 클라이언트");
    EXPECT_NE(m_boxes->shown[0].text.find("서버"), std::string::npos) << m_boxes->shown[0].text;
    EXPECT_EQ(m_service->Recorder().Calls("Dial"), 0);
    // Not even the entry name check runs.
    EXPECT_EQ(m_service->Recorder().Calls("ValidateEntryName"), 0);
    EXPECT_TRUE(m_window->m_btnConnect.IsWindowEnabled());
    EXPECT_EQ(m_window->Status(), "서비스 미접속");
}

TEST_F(ConnectionTest, AnIndexOutsideTheListDialsTheFirstServer) {
    // 7 is past the two rows, so the window falls back to the first server, kAddress.
    m_window->m_nServerIndex = 7;
    ConnectAndWait();
    EXPECT_EQ(m_service->Recorder().LastDial().phoneNumber, kAddress);
}

} // namespace
} // namespace qvpn::test
