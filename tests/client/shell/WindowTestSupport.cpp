/*
 * Test support for the main window. RecordingDlg notes each timer id and icon-erase device context
 * it is sent, then hands the message on to the real dialog's handling. ServerListDocument builds
 * the XML list that ServeList puts behind a local nginx, with the client's service base URL
 * pointed at it. Open serves a default two-server list unless the test served one first, so any
 * ServeList must come before Open. TearDown undoes SetUp in reverse: the window goes first, while
 * the server and the URL override still exist.
 */
#include "tests/client/shell/WindowTestSupport.h"

#include "client/res/ClientResources.h"
#include "client/settings/Base64Coder.h"
#include "client/settings/RegistryEx.h"
#include "client/shell/ServiceSettings.h"
#include "tests/support/GuiApp.h"
#include "tests/support/TestEnv.h"

#include <algorithm>
#include <cstdlib>

namespace qvpn::test {

BEGIN_MESSAGE_MAP(RecordingDlg, CQuorilanVPNDlg)
ON_WM_TIMER()
ON_MESSAGE(WM_ICONERASEBKGND, &RecordingDlg::OnIconEraseBkgnd)
END_MESSAGE_MAP()

void RecordingDlg::OnTimer(UINT_PTR id) {
    // The id is recorded before the base handler runs, so it is noted even if that handler stops
    // the timer.
    timers.push_back(id);
    CQuorilanVPNDlg::OnTimer(id);
}

LRESULT RecordingDlg::OnIconEraseBkgnd(WPARAM wParam, LPARAM) {
    iconErases.push_back(reinterpret_cast<HDC>(wParam));
    // Default() passes the message to the default window procedure, so recording does not change
    // how the icon is painted.
    return Default();
}

std::string ServerListDocument(const std::vector<Server>& servers) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n<serverlist>\n";
    for (const Server& s : servers)
        doc += "<datarow><server_name>" + CString::FromUtf8(s.name).Str() + "</server_name><server_addr>" +
               s.addr + "</server_addr></datarow>\n";
    // An empty server vector still yields a complete document: a serverlist element with no
    // datarow.
    return doc + "</serverlist>\n";
}

void WindowTest::SetUp() {
    GuiApp();
    AddResourceSet(&ClientResources());
    // No desktop keyring: the protection key is the test's own key file.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + TestRoot() + "/no-bus").c_str(), 1);
    m_boxes = std::make_unique<MessageBoxRecorder>();
}

void WindowTest::TearDown() {
    // Closing first destroys the window while the server and base URL it may still use are in
    // place.
    Close();
    m_boxes.reset();
    m_nginx.Stop();
    m_served = false;
    OverrideServiceBaseUrl(nullptr);
}

void WindowTest::ServeList(const std::string& document) {
    std::string root = MakeTempDir("www");
    WriteFile(root + "/serverlist.xml", document);
    // Stopping any earlier server lets a second ServeList in one test replace the list.
    m_nginx.Stop();
    NginxOptions options;
    options.postGetsTheFile = true;
    std::string error;
    ASSERT_TRUE(m_nginx.Start(root, &error, options)) << error;
    OverrideServiceBaseUrl(m_nginx.Url().c_str());
    m_served = true;
}

RecordingDlg& WindowTest::Open() {
    Close();
    if (!m_served)
        ServeList(ServerListDocument({{"K1-서울", "vpn1.example.com"}, {"C2-북경", "10.0.0.2"}}));
    m_dlg = std::make_unique<RecordingDlg>();
    EXPECT_TRUE(m_dlg->Create(102));
    // Pumping lets the messages queued by creation run before the test inspects the window.
    Pump();
    return *m_dlg;
}

void WindowTest::Close() {
    // Create is only EXPECTed, so a failed creation leaves an object without a window; it is reset
    // without DestroyWindow.
    if (m_dlg && m_dlg->GetSafeHwnd())
        m_dlg->DestroyWindow();
    m_dlg.reset();
    Pump();
}

} // namespace qvpn::test
