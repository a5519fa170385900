// The one place where the dial-up driver is chosen.

#include "platform/services/NetworkManagerRasDriver.h"
#include "platform/services/RasDriver.h"
#include "platform/services/SimulatedRasDriver.h"
#include "platform/services/UnavailableRasDriver.h"

#include <atomic>
#include <cstdlib>

namespace qvpn {

namespace {

// The installed driver is not owned here; the atomic keeps SetRasDriver and CurrentRasDriver on
// different threads from racing on the pointer.
std::atomic<RasDriver*> g_installed{nullptr};

} // namespace

std::unique_ptr<RasDriver> MakeRasDriver(const std::string& name) {
    if (name == "simulated")
        return std::make_unique<SimulatedRasDriver>(SimulatedRasDriver::DefaultOptions());
    if (name == "networkmanager")
        return std::make_unique<NetworkManagerRasDriver>();
    // NetworkManager is probed only when the driver is made, so the choice stays fixed by whether
    // it answered then.
    if (name.empty()) {
        if (NetworkManagerRasDriver::ServiceAnswers())
            return std::make_unique<NetworkManagerRasDriver>();
        return std::make_unique<UnavailableRasDriver>(
            "NetworkManager does not answer on the system bus, so connecting fails with error 711; "
            "install and start network-manager with network-manager-pptp, or set "
            "QVPN_DIALUP_DRIVER=simulated to use the simulated service");
    }
    return std::make_unique<UnavailableRasDriver>(
        "the dial-up driver '" + name +
        "' (QVPN_DIALUP_DRIVER) is not known; connecting fails with "
        "error 711");
}

RasDriver& CurrentRasDriver() {
    if (RasDriver* installed = g_installed.load())
        return *installed;
    // Made on the first call that finds no installed driver and kept for the whole process; later
    // changes to the variable are not seen.
    static const std::unique_ptr<RasDriver> configured = [] {
        const char* name = getenv("QVPN_DIALUP_DRIVER");
        return MakeRasDriver(name ? name : "");
    }();
    return *configured;
}

RasDriver* SetRasDriver(RasDriver* driver) {
    // Returns the previous one so a test can put it back; the caller keeps ownership of both.
    return g_installed.exchange(driver);
}

} // namespace qvpn
