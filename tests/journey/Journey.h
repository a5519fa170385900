#pragma once
// The world of the journey test: a program folder with the real "Quorilan VPN" and Quorilan_Update
// and both INI files, the demo service web server, a real nginx as the update server with a module
// set signed by the demo key, an X display (Xvfb, openbox) with an accessibility bus, and the
// simulated dial-up service. Everything a program does is read from what it shows (the accessibility
// tree, X windows, test events), its logs and the files it keeps; input is real X events only.

#include "platform/services/CodeSignature.h"
#include "tests/journey/AccessibleTree.h"
#include "tests/journey/ProgramEvents.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DBusDaemon.h"
#include "tests/support/NginxServer.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qvpn::test {

class Journey : public testing::Test {
protected:
    static constexpr const char* kClientTitle = "Quorilan VPN";
    static constexpr const char* kUpdaterTitle = "Quorilan 자동업데이트 프로그램";
    static constexpr const char* kUserId = "alice";
    static constexpr const char* kPassword = "Qv7-secret";
    // Served slowly (256 KiB/s), it keeps the updater's window up for a few seconds.
    static constexpr size_t kNoticeSize = 1536 * 1024;

    void SetUp() override;
    void TearDown() override;

    // Starts the client from the program folder, in it, as the launcher of an installed copy does.
    bool StartClient(ChildProcess& client);
    // The client's window once it is mapped; 0 when none came.
    unsigned long WaitForClientWindow();
    // The client's tree once `until` matches it (see AccessibleTree::Read); a failure says what it saw.
    AccessibleTree ClientTree(const std::string& until = "", int timeoutMs = 20000);
    // An object of the tree that must be there.
    static const AccessibleObject& Must(const AccessibleTree& tree, const std::string& role,
                                        const std::string& name);

    // Waits for the message box `caption` that process `pid` shows after `mark` (beside its window
    // `mainWindow`, 0 when it has none), keeps a screenshot of it as the step's, and answers it by
    // pressing `key` on it; the answer the program got, or -1 when the box did not come.
    int AnswerBox(int pid, unsigned long mainWindow, const std::string& caption, size_t mark,
                  const std::string& key, int step, const std::string& name);
    bool ClickOn(const AccessibleObject& object);
    bool Type(const std::string& text);
    bool Key(const std::string& key);
    // Saves a PNG of the whole screen as "<step>-<name>.png" in the test's output folder.
    void Shot(int step, const std::string& name);

    // Until the simulated service holds `all` connections, `up` of them up.
    bool WaitForConnections(size_t all, size_t up, int pid, int timeoutMs = 20000);
    // The pid of the process that owns the X window, or -1.
    int WindowPid(unsigned long window);

    std::string m_root, m_app, m_www, m_versionFile, m_serviceLog, m_scenario;
    ProgramEvents m_events{""};
    DBusDaemon m_session;
    ChildProcess m_a11yLauncher;
    ChildProcess m_service;
    NginxServer m_updates;
    XvfbDisplay m_display;
    CCodeSignature::Key m_key;
    std::vector<int> m_baseline; // the test's own servers and display
};

} // namespace qvpn::test
