#pragma once
// The NetworkManager stand-in (nm-standin/nm_standin.py) on a private system bus that the fixture
// starts, scripted per test, and a NetworkManager driver on that bus with a clock the test moves.

#include "platform/services/NetworkManagerRasDriver.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DBusDaemon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace qvpn::test {

class NetworkManagerStandIn : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the stand-in with `script` (JSON) and waits until it owns its name.
    void StartStandIn(const std::string& script);
    // A new driver on the same runtime file, as after a restart of the client.
    void RestartDriver();
    NetworkManagerRasDriver& Driver() { return *m_driver; }

    // The stand-in's log, and how many times it was called with `method`.
    std::string Log() const;
    int Calls(const std::string& method) const;
    // Waits for `text` in the stand-in's log.
    bool WaitForLog(const std::string& text) const;
    // A stored profile as "setting.key=value" lines.
    std::string Profile(int number) const;

    std::string m_dir;
    std::atomic<int64_t> m_clock{5000000};
    DBusDaemon m_bus;
    ChildProcess m_standIn;
    std::unique_ptr<NetworkManagerRasDriver> m_driver;
};

// The entry the client writes: a PPTP-first VPN entry with the server given at dial time.
RASENTRYA ClientEntry();

} // namespace qvpn::test
