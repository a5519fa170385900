#pragma once
// The simulated service's connections, kept in a per-user runtime file so that every process of
// the user sees the same ones: a client started again finds and hangs up the connection that an
// earlier run dialed. Each change is made under the file's lock.
//
// A connection that is up belongs to the service and outlives the process that dialed it; one still
// dialing (or failed) goes with its process. A link past its drop time is gone.

#include "platform/base/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvpn {

// This boot of the machine: clock times kept in runtime files compare only within one boot.
const std::string& MachineBootId();

struct RasConnectionRecord {
    uint64_t handle = 0;
    DWORD state = 0;         // the last RASCONNSTATE reported
    DWORD error = 0;         // non-zero: the dial failed at `state`
    int owner = 0;           // the dialing process
    int64_t connectedMs = 0; // clock time the link came up, 0 while dialing
    int64_t dropAtMs = 0;    // clock time the link drops, 0 for never
    std::string entryName;   // CP949
    std::string phonebook;
    std::string phoneNumber;

    bool Up() const { return connectedMs != 0 && error == 0; }
};

class RasConnectionTable {
public:
    // A folder of this user's own below $XDG_RUNTIME_DIR (else /tmp): .../quorilan-dialup-<uid>/
    // connections; empty when that folder belongs to someone else.
    static std::string DefaultPath();

    explicit RasConnectionTable(std::string path) : m_path(std::move(path)) {}

    // Runs `change` on the live connections at clock time `nowMs`, under the lock, with the next
    // handle never given out in this table; the table is written back when `change` returns true.
    // False when the file cannot be used.
    bool
    Update(int64_t nowMs,
           const std::function<bool(std::vector<RasConnectionRecord>&, uint64_t& nextHandle)>& change) const;

    // The file format; Parse drops what it cannot read and keeps the rest.
    static void Parse(std::string_view text, const std::string& bootId,
                      std::vector<RasConnectionRecord>& records, uint64_t& nextHandle);
    static std::string Serialize(const std::string& bootId, const std::vector<RasConnectionRecord>& records,
                                 uint64_t nextHandle);

private:
    bool Locked(const std::function<bool(std::vector<RasConnectionRecord>&, uint64_t&)>& change) const;

    std::string m_path;
};

} // namespace qvpn
