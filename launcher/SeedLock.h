#pragma once
// The lock that keeps two launchers of one user from seeding the same folder at once: a flock on a
// file in that folder, dropped by the kernel when its holder ends, however it ends.

#include "launcher/LaunchError.h"

#include <string>

namespace qvpn::launcher {

class SeedLock {
public:
    SeedLock() = default;
    ~SeedLock();
    SeedLock(const SeedLock&) = delete;
    SeedLock& operator=(const SeedLock&) = delete;

    // Waits up to `timeoutSeconds` for the lock of the open folder `folder` (`shown` is its path for
    // messages). The descriptor is closed on exec, so the started client does not hold it.
    bool Acquire(int folder, const std::string& shown, unsigned timeoutSeconds, LaunchError* error);

    static constexpr const char* kFileName = ".seed.lock";

private:
    int m_fd = -1;
};

} // namespace qvpn::launcher
