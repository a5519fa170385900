#pragma once
// The main window in a test: the client's resources, its server list served by a real nginx, the
// registry store and protection key under the test's own folders, message boxes recorded.

#include "client/shell/QuorilanVPNDlg.h"
#include "tests/support/ClientState.h"
#include "tests/support/NginxServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvpn::test {

// A main window that also notes what it was sent, then handles it as the real one does.
class RecordingDlg : public CQuorilanVPNDlg {
public:
    std::vector<UINT_PTR> timers;
    std::vector<HDC> iconErases;

protected:
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnIconEraseBkgnd(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// One server of a served list; the name in UTF-8 (served as CP949).
struct Server {
    std::string name;
    std::string addr;
};

// A list document with one datarow per server, in order.
std::string ServerListDocument(const std::vector<Server>& servers);
class WindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Serves `document` as serverlist.xml (a POST answers the file) and points the client at it.
    void ServeList(const std::string& document);
    // Makes and initialises a new main window, as the start-up shows it (with a list of two servers
    // when the test served none).
    RecordingDlg& Open();
    // Destroys the window and its object, as the end of the program does.
    void Close();

    std::unique_ptr<RecordingDlg> m_dlg;
    NginxServer m_nginx;
    bool m_served = false;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
};

} // namespace qvpn::test
