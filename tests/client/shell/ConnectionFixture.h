#pragma once
// The main window on Qt's offscreen platform over the simulated dial-up service: the server list
// served by a real nginx, the service's clock moved by the test, and every message box, status text
// and notification recorded.

#include "client/shell/QuorilanVPNDlg.h"
#include "platform/framework/winapi/MessageBox.h"
#include "tests/platform/services/RasTestSupport.h"
#include "tests/support/NginxServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qvpn::test {

// The window with a record of the status line after each dial-up notification it handled.
class ConnectionWindow : public CQuorilanVPNDlg {
public:
    std::vector<std::string> statuses; // UTF-8
    int events = 0;

    std::string Status() const;
    std::string Elapsed() const;

    // Handles the message now, as if it had just been taken off the queue.
    LRESULT Notify(DWORD state, DWORD error) { return SendMessage(WM_RASDIAL_EVENT, state, error); }
    void Tick(UINT_PTR id = TIMER_ELAPSED) { SendMessage(WM_TIMER, id, 0); }

protected:
    afx_msg LRESULT OnRecordedEvent(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// Lets every notification through to the window's notifier, then tells RasNotifications, so a test
// can wait for a notification that has been posted but not yet handled.
class PostedNotifications : public RasDriver {
public:
    explicit PostedNotifications(RasDriver& inner) : m_inner(inner) {}

    DWORD ValidateEntryName(const std::string& phonebook, const std::string& entryName) override {
        return m_inner.ValidateEntryName(phonebook, entryName);
    }
    DWORD SetEntryProperties(const std::string& phonebook, const std::string& entryName,
                             const RASENTRYA& entry) override {
        return m_inner.SetEntryProperties(phonebook, entryName, entry);
    }
    DWORD GetEntryProperties(const std::string& phonebook, const std::string& entryName,
                             RASENTRYA& entry) override {
        return m_inner.GetEntryProperties(phonebook, entryName, entry);
    }
    DWORD Dial(const RasDialRequest& request, HRASCONN& handle) override;
    DWORD HangUp(HRASCONN handle) override { return m_inner.HangUp(handle); }
    DWORD EnumConnections(std::vector<RasConnectionInfo>& connections) override {
        return m_inner.EnumConnections(connections);
    }
    DWORD GetStatistics(HRASCONN handle, RAS_STATS& statistics) override {
        return m_inner.GetStatistics(handle, statistics);
    }

private:
    static void Relay(HRASCONN handle, UINT message, RASCONNSTATE state, DWORD error, DWORD extendedError);
    RasDriver& m_inner;
};

// A message box as the window showed it, with what the window showed at that moment.
struct ShownBox {
    std::string text;    // UTF-8
    std::string caption; // UTF-8
    UINT type;
    HWND owner;
    std::string statusThen;
    int hangUpsThen;
};

class BoxWatcher : public MessageBoxRecorder {
public:
    BoxWatcher(ConnectionWindow*& window, SimulatedService*& service)
        : m_window(window), m_service(service) {}
    int Show(HWND owner, const CString& text, const CString& caption, UINT type) override;
    std::vector<ShownBox> shown;

private:
    ConnectionWindow*& m_window;
    SimulatedService*& m_service;
};

class ConnectionTest : public testing::Test {
protected:
    static constexpr const char* kAddress = "vpn1.test";

    void SetUp() override;
    void TearDown() override;

    // A new window, the served list in it, the login typed.
    void OpenWindow();
    void CloseWindow();
    // A click on the connect button, then events until the dial has ended (connected or failed).
    void ConnectAndWait();
    // The dial's connections the service still lists.
    size_t Connections();
    // The remembered login as the registry holds it; "none" without the key.
    static std::string SavedLogin();
    // The registry holds what the window's own SaveLogin writes for the login typed: the connection
    // saved it (and, before it, nothing was there).
    void ExpectLoginSavedByTheWindow();
    // The UTF-8 text of RasGetErrorStringA for `code`.
    static std::string ServiceText(DWORD code);
    // Whether TIMER_ELAPSED runs; it is started again when it did.
    bool ElapsedTimerRuns();

    NginxServer m_nginx;
    std::unique_ptr<SimulatedService> m_service;
    SimulatedService* m_servicePtr = nullptr;
    std::unique_ptr<PostedNotifications> m_posted;
    std::unique_ptr<ScopedRasDriver> m_postedInstalled;
    std::unique_ptr<ConnectionWindow> m_owned;
    ConnectionWindow* m_window = nullptr;
    std::unique_ptr<BoxWatcher> m_boxes;
};

std::string Utf8(const CString& text);

} // namespace qvpn::test
