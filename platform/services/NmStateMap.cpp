#include "platform/services/NmStateMap.h"

namespace qvpn {

namespace {

// The RAS states a PPTP dial reports, in order.
const DWORD kSequence[] = {RASCS_OpenPort,        RASCS_PortOpened,          RASCS_ConnectDevice,
                           RASCS_DeviceConnected, RASCS_AllDevicesConnected, RASCS_Authenticate,
                           RASCS_AuthProject,     RASCS_Authenticated,       RASCS_Projected,
                           RASCS_Connected};
const size_t kSteps = sizeof kSequence / sizeof kSequence[0];

// The step of the sequence each state of NetworkManager's reaches (inclusive).
const size_t kAccepted = 1;    // port opened
const size_t kPreparing = 2;   // connecting the device
const size_t kConnecting = 5;  // the tunnel is up, the login is under way
const size_t kConfiguring = 7; // logged in, addresses being configured
const size_t kActivated = kSteps - 1;

enum Reason : uint {
    ReasonUserDisconnected = 2,
    ReasonDeviceDisconnected = 3,
    ReasonServiceStopped = 4,
    ReasonIpConfigInvalid = 5,
    ReasonConnectTimeout = 6,
    ReasonServiceStartTimeout = 7,
    ReasonServiceStartFailed = 8,
    ReasonNoSecrets = 9,
    ReasonLoginFailed = 10,
};

} // namespace

std::vector<RasProgress> NmStateMap::AdvanceTo(size_t step) {
    std::vector<RasProgress> out;
    if (m_finished)
        return out;
    for (; m_next <= step && m_next < kSteps; ++m_next)
        out.push_back({kSequence[m_next], 0});
    if (m_next == kSteps) {
        m_finished = true;
        m_connected = true;
    }
    return out;
}

std::vector<RasProgress> NmStateMap::Fail(DWORD error) {
    if (m_finished)
        return {};
    m_finished = true;
    // Reported at the state the dial had reached, as the platform does.
    DWORD state = m_next == 0 ? kSequence[0] : kSequence[m_next - 1];
    return {{state, error}};
}

std::vector<RasProgress> NmStateMap::Accepted() {
    return AdvanceTo(kAccepted);
}

std::vector<RasProgress> NmStateMap::OnVpnState(uint state, uint reason) {
    switch (state) {
    case VpnPrepare:
    case VpnNeedAuth:
        return AdvanceTo(kPreparing);
    case VpnConnect:
        return AdvanceTo(kConnecting);
    case VpnIpConfigGet:
        return AdvanceTo(kConfiguring);
    case VpnActivated:
        return AdvanceTo(kActivated);
    case VpnFailed:
    case VpnDisconnected:
        return Fail(ErrorForReason(reason));
    default:
        return {};
    }
}

std::vector<RasProgress> NmStateMap::OnActiveState(uint state, uint reason) {
    switch (state) {
    case ActiveActivating:
        return AdvanceTo(kPreparing);
    case ActiveActivated:
        return AdvanceTo(kActivated);
    case ActiveDeactivating:
    case ActiveDeactivated:
        return Fail(ErrorForReason(reason));
    default:
        return {};
    }
}

DWORD NmStateMap::ErrorForReason(uint reason) {
    switch (reason) {
    case ReasonLoginFailed:
    case ReasonNoSecrets:
        return ERROR_AUTHENTICATION_FAILURE;
    case ReasonUserDisconnected:
        return ERROR_USER_DISCONNECTION;
    case ReasonServiceStartFailed:
        // The plugin's program is missing or would not start.
        return kPptpNotInstalled;
    case ReasonConnectTimeout:
        return ERROR_VPN_TIMEOUT;
    case ReasonDeviceDisconnected:
    case ReasonServiceStopped:
    case ReasonIpConfigInvalid:
    case ReasonServiceStartTimeout:
    default:
        return ERROR_AUTOMATIC_VPN_FAILED;
    }
}

DWORD NmStateMap::ErrorForRefusal(const QString& errorName, const QString& message) {
    // NetworkManager names a VPN plugin it has not got in the message only.
    if (message.contains("not installed") || errorName.endsWith(".MissingPlugin"))
        return kPptpNotInstalled;
    return ERROR_AUTOMATIC_VPN_FAILED;
}

} // namespace qvpn
