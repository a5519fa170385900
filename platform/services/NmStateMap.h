#pragma once
// One dial's progress: NetworkManager's VPN and active-connection states turned into the RAS
// connection states the notifier reports, always in ascending order and each at most once, ending
// in RASCS_Connected or in one error.

#include "platform/services/RasApi.h"

#include <QString>

#include <vector>

namespace qvpn {

struct RasProgress {
    DWORD state;
    DWORD error;
};

class NmStateMap {
public:
    // NetworkManager's numbers (NMVpnConnectionState, NMActiveConnectionState).
    enum VpnState : uint {
        VpnPrepare = 1,
        VpnNeedAuth,
        VpnConnect,
        VpnIpConfigGet,
        VpnActivated,
        VpnFailed,
        VpnDisconnected
    };
    enum ActiveState : uint { ActiveActivating = 1, ActiveActivated, ActiveDeactivating, ActiveDeactivated };
    // The codes for a refused or failed dial that have no RAS name of their own.
    static constexpr DWORD kPptpNotInstalled = 731;
    static constexpr DWORD kBadServerAddress = 868;

    // The activation was accepted.
    std::vector<RasProgress> Accepted();
    std::vector<RasProgress> OnVpnState(uint state, uint reason);
    std::vector<RasProgress> OnActiveState(uint state, uint reason);
    bool Finished() const { return m_finished; }
    bool Connected() const { return m_connected; }

    // The RAS code for a failure reason (NMVpnConnectionStateReason / NMActiveConnectionStateReason).
    static DWORD ErrorForReason(uint reason);
    // The RAS code for an activation that NetworkManager refused outright.
    static DWORD ErrorForRefusal(const QString& errorName, const QString& message);

private:
    std::vector<RasProgress> AdvanceTo(size_t step);
    std::vector<RasProgress> Fail(DWORD error);

    size_t m_next = 0; // the next step of the sequence to report
    bool m_finished = false;
    bool m_connected = false;
};

} // namespace qvpn
