#pragma once
// When each NetworkManager VPN connection of this user came up, kept in a per-user runtime file
// beside the simulated service's, so that a client started again still reads how long it has been
// connected. A connection is named by NetworkManager's bus name (new at every start of the daemon)
// and its active-connection object path; times are the system's monotonic clock, in one boot.

#include <cstdint>
#include <string>

namespace qvpn {

class NmRuntimeFile {
public:
    // $XDG_RUNTIME_DIR/quorilan-dialup-<uid>/networkmanager (the folder of RasConnectionTable's
    // file); empty when that folder is not this user's.
    static std::string DefaultPath();

    explicit NmRuntimeFile(std::string path) : m_path(std::move(path)) {}

    // The time the connection came up: the one noted before, else `nowMs`, which is then noted.
    // False when the file cannot be used.
    bool ConnectedSince(const std::string& owner, const std::string& path, int64_t nowMs,
                        int64_t& sinceMs) const;
    // Forgets a connection that went down.
    void Forget(const std::string& owner, const std::string& path) const;

private:
    std::string m_path;
};

} // namespace qvpn
