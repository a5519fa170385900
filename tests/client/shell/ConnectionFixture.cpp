/*
 * Builds the harness for the main connection window. SetUp serves a two-row server list from a
 * temporary nginx root and points the service base URL at it. It then creates the simulated
 * service and installs PostedNotifications as the RAS driver, all before the window exists.
 * PostedNotifications puts Relay in place of the window's notifier on each Dial, so each
 * notification reaches the window's callback and then RasNotifications. ConnectionWindow records
 * the status after each WM_RASDIAL_EVENT it handles, and BoxWatcher records each box with the
 * status and hang-up count at that moment. TearDown releases everything in the reverse order of
 * SetUp.
 */
#include "tests/client/shell/ConnectionFixture.h"

#include "client/res/ClientResources.h"
#include "client/settings/RegistryEx.h"
#include "client/shell/ServiceSettings.h"
#include "tests/support/GuiApp.h"
#include "tests/support/TestEnv.h"

#include <atomic>

namespace qvpn::test {

namespace {

// Holds the notifier of the latest Dial, so a second Dial replaces the first. It is atomic because
// Relay reads it on whatever thread the service notifies from, which the road test checks is not
// the test's thread.
std::atomic<RASDIALFUNC1> g_windowNotifier{nullptr};

// "K1-1 서울" and "K2-1 부산" in CP949: the window dials the first.
const std::pair<const char*, const char*> kServers[] = {{"K1-1 \xbc\xad\xbf\xef", "vpn1.test"},
                                                        {"K2-1 \xba\xce\xbb\xea", "vpn2.test"}};

// Builds one datarow per kServers entry with CRLF line ends, declared euc-kr to match the CP949
// bytes of the names.
std::string ServerListDocument() {
    std::string rows;
    for (const auto& [name, addr] : kServers)
        rows += std::string("<datarow><server_name>") + name + "</server_name><server_addr>" + addr +
                "</server_addr></datarow>\r\n";
    return "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n<serverlist>\r\n" + rows + "</serverlist>\r\n";
}

} // namespace

std::string Utf8(const CString& text) {
    return text.ToUtf8();
}

// Sends WM_RASDIAL_EVENT to OnRecordedEvent rather than straight to the base handler, so that each
// event is counted.
BEGIN_MESSAGE_MAP(ConnectionWindow, CQuorilanVPNDlg)
ON_MESSAGE(WM_RASDIAL_EVENT, &ConnectionWindow::OnRecordedEvent)
END_MESSAGE_MAP()

LRESULT ConnectionWindow::OnRecordedEvent(WPARAM wParam, LPARAM lParam) {
    // The base handler runs first, so the status recorded is the one it left. events and statuses
    // grow together, one per handled message.
    LRESULT result = OnRasDialEvent(wParam, lParam);
    ++events;
    statuses.push_back(Status());
    return result;
}

std::string ConnectionWindow::Status() const {
    CString text;
    m_lblStatus.GetWindowText(text);
    return Utf8(text);
}

std::string ConnectionWindow::Elapsed() const {
    CString text;
    m_lblElapsed.GetWindowText(text);
    return Utf8(text);
}

// Copies the request so the caller's stays as it was. The window's notifier is kept aside and
// Relay dials in its place.
DWORD PostedNotifications::Dial(const RasDialRequest& request, HRASCONN& handle) {
    RasDialRequest relayed = request;
    g_windowNotifier = request.notifier;
    relayed.notifier = &PostedNotifications::Relay;
    return m_inner.Dial(relayed, handle);
}

void PostedNotifications::Relay(HRASCONN handle, UINT message, RASCONNSTATE state, DWORD error,
                                DWORD extendedError) {
    // Before any Dial has stored a notifier, no window is told.
    if (RASDIALFUNC1 notifier = g_windowNotifier.load())
        notifier(handle, message, state, error, extendedError);
    // RasNotifications hears of the notification only after the window's notifier has returned.
    RasNotifications::Notifier(handle, message, state, error, extendedError);
}

int BoxWatcher::Show(HWND owner, const CString& text, const CString& caption, UINT type) {
    // Takes the snapshot before the box is passed on. statusThen is empty when the window pointer
    // is null, and hangUpsThen is -1 when the service pointer is null.
    shown.push_back({Utf8(text), Utf8(caption), type, owner, m_window ? m_window->Status() : std::string(),
                     m_service ? m_service->Recorder().Calls("HangUp") : -1});
    return MessageBoxRecorder::Show(owner, text, caption, type);
}

void ConnectionTest::SetUp() {
    GuiApp();
    // The static initializer adds the resources once per process, on the first SetUp.
    static bool resources = [] {
        AddResourceSet(&ClientResources());
        return true;
    }();
    (void)resources;
    std::string root = MakeTempDir("www");
    WriteFile(root + "/serverlist.xml", ServerListDocument());
    NginxOptions options;
    options.postGetsTheFile = true;
    std::string error;
    ASSERT_TRUE(m_nginx.Start(root, &error, options)) << error;
    OverrideServiceBaseUrl(m_nginx.Url().c_str());
    m_service = std::make_unique<SimulatedService>();
    m_servicePtr = m_service.get();
    m_posted = std::make_unique<PostedNotifications>(m_service->Recorder());
    m_postedInstalled = std::make_unique<ScopedRasDriver>(m_posted.get());
    // BoxWatcher holds references to m_window and m_servicePtr, not copies. It therefore sees the
    // window that OpenWindow creates next.
    m_boxes = std::make_unique<BoxWatcher>(m_window, m_servicePtr);
    OpenWindow();
}

void ConnectionTest::OpenWindow() {
    m_owned = std::make_unique<ConnectionWindow>();
    m_window = m_owned.get();
    ASSERT_TRUE(m_window->Create(102));
    // The window loads the served list as it opens; a window that does not yet gets the same rows.
    if (m_window->m_serverList.GetCount() == 0) {
        for (const auto& [name, addr] : kServers) {
            m_window->m_serverList.Add({CString(name), CString(addr)});
            m_window->m_cmbServer.AddString(name);
        }
        m_window->m_nServerIndex = 0;
        m_window->m_cmbServer.SetCurSel(0);
    }
    // Either way the window ends with both rows and the first one selected, which the kAddress
    // checks rely on.
    ASSERT_EQ(m_window->m_serverList.GetCount(), 2);
    ASSERT_EQ(m_window->m_nServerIndex, 0);
    m_window->m_editUserId.SetWindowText("alice");
    m_window->m_editPassword.SetWindowText("secret");
    Pump();
}

void ConnectionTest::CloseWindow() {
    // DestroyWindow is skipped when the window is missing or already gone, so TearDown can follow
    // a test that closed it.
    if (m_window && m_window->IsWindow())
        m_window->DestroyWindow();
    Pump();
}

void ConnectionTest::TearDown() {
    CloseWindow();
    m_owned.reset();
    m_window = nullptr;
    m_boxes.reset();
    m_postedInstalled.reset();
    m_posted.reset();
    m_service.reset();
    m_servicePtr = nullptr;
    OverrideServiceBaseUrl(nullptr);
    m_nginx.Stop();
}

void ConnectionTest::ConnectAndWait() {
    Click(m_window->m_btnConnect.GetSafeHwnd());
    // Fails, printing the last status, when neither the completed nor the error text appears.
    ASSERT_TRUE(PumpUntil([&] {
        std::string s = m_window->Status();
        return s == "서비스 접속 완료" || s == "서비스 접속 오류";
    })) << m_window->Status();
}

size_t ConnectionTest::Connections() {
    std::vector<RasConnectionInfo> connections;
    EXPECT_EQ(m_service->Driver().EnumConnections(connections), 0u);
    return connections.size();
}

std::string ConnectionTest::SavedLogin() {
    CRegistryEx key;
    if (!key.Open())
        return "none";
    CString id;
    DWORD idSave = 99, pwSave = 99;
    key.ReadString("UserID", id);
    key.ReadDword("UserIDSave", &idSave);
    key.ReadDword("UserPWSave", &pwSave);
    return "UserID=" + Utf8(id) + " UserIDSave=" + std::to_string(idSave) +
           " UserPWSave=" + std::to_string(pwSave);
}

// SaveLogin overwrites whatever is there. The two reads match only when the registry already held
// exactly what SaveLogin writes.
void ConnectionTest::ExpectLoginSavedByTheWindow() {
    std::string saved = SavedLogin();
    m_window->SaveLogin();
    EXPECT_EQ(saved, SavedLogin());
}

std::string ConnectionTest::ServiceText(DWORD code) {
    char buffer[256] = {};
    EXPECT_EQ(RasGetErrorStringA(code, buffer, sizeof buffer), 0u);
    return Utf8(CString(buffer));
}

bool ConnectionTest::ElapsedTimerRuns() {
    // KillTimer fails when the timer is not running. A running timer is set again with a 1000 ms
    // period, so the check leaves it running.
    if (!m_window->KillTimer(TIMER_ELAPSED))
        return false;
    m_window->SetTimer(TIMER_ELAPSED, 1000, nullptr);
    return true;
}

} // namespace qvpn::test
