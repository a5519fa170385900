/*
 * Fail prints this driver's reason to stderr on the first failure anywhere in the process, then
 * every operation returns ERROR_RASMAN_CANNOT_INITIALIZE.
 */
#include "platform/services/UnavailableRasDriver.h"

#include <atomic>
#include <cstdio>

namespace qvpn {

DWORD UnavailableRasDriver::Fail() {
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        fprintf(stderr, "quorilan-vpn: %s\n", m_reason.c_str());
    return ERROR_RASMAN_CANNOT_INITIALIZE;
}

} // namespace qvpn
