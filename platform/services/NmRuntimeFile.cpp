/*
 * Keeps, in one locked text file, the time each of this user's NetworkManager connections came up,
 * so that a restarted client reports the same start. The file holds a header line, then a "boot"
 * line with the current machine boot id, then one "conn" line per connection with the owner and
 * path hex-encoded and the start time in milliseconds. ConnectedSince and Forget each lock the
 * file, parse it against the current boot id, change the record list and write the whole file
 * back. A file from another boot parses as empty and is overwritten by the next ConnectedSince.
 */
#include "platform/services/NmRuntimeFile.h"

#include "platform/base/Hex.h"
#include "platform/services/LockedFile.h"
#include "platform/services/RasConnectionTable.h"

#include <sstream>
#include <vector>

namespace qvpn {

namespace {

const char kMagic[] = "quorilan-nm 1";
const size_t kMaxFileBytes = 64 * 1024;
// Old entries go first; a user has a handful of connections at most.
const size_t kMaxRecords = 64;

// Owner and path are held decoded; hex encoding on disk keeps any spaces or newlines in them from
// splitting the space-separated line.
struct Record {
    std::string owner;
    std::string path;
    int64_t sinceMs = 0;
};

// Returns nothing when the header or boot line differs, so a file from another boot counts as
// empty. A line is kept only when it has four whitespace-separated fields, the tag is "conn", the
// time is not negative and both hex fields decode; other lines are skipped silently, and reading
// stops at 64 records.
std::vector<Record> Parse(const std::string& text, const std::string& boot) {
    std::vector<Record> records;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMagic)
        return records;
    if (!std::getline(in, line) || line != "boot " + boot)
        return records; // times of another boot mean nothing now
    while (std::getline(in, line) && records.size() < kMaxRecords) {
        std::istringstream fields(line);
        std::string tag, owner, path;
        long long since = -1;
        Record r;
        if (fields >> tag >> owner >> path >> since && tag == "conn" && since >= 0 &&
            HexDecode(owner, r.owner) && HexDecode(path, r.path)) {
            r.sinceMs = since;
            records.push_back(std::move(r));
        }
    }
    return records;
}

// The inverse of Parse; records are written in vector order, so the oldest stays first and is the
// first dropped later.
std::string Serialize(const std::vector<Record>& records, const std::string& boot) {
    std::string out = std::string(kMagic) + "\nboot " + boot + "\n";
    for (const Record& r : records)
        out +=
            "conn " + HexEncode(r.owner) + " " + HexEncode(r.path) + " " + std::to_string(r.sinceMs) + "\n";
    return out;
}

} // namespace

// Swaps the last path component of the connection table's path, e.g. "a/b/table" gives
// "a/b/networkmanager"; an empty table path gives empty, which makes both methods below do
// nothing.
std::string NmRuntimeFile::DefaultPath() {
    std::string table = RasConnectionTable::DefaultPath();
    if (table.empty())
        return table;
    return table.substr(0, table.rfind('/')) + "/networkmanager";
}

// A record with this owner and path returns its noted time without writing. Otherwise sinceMs is
// set to nowMs, a new record is appended and the file is rewritten, and the result is whether that
// write succeeded.
bool NmRuntimeFile::ConnectedSince(const std::string& owner, const std::string& path, int64_t nowMs,
                                   int64_t& sinceMs) const {
    if (m_path.empty())
        return false;
    LockedFile file(m_path);
    std::string text;
    if (!file.Held())
        return false;
    const std::string& boot = MachineBootId();
    std::vector<Record> records;
    // An unreadable file leaves the list empty, so the rewrite below starts the file over.
    if (file.Read(text, kMaxFileBytes))
        records = Parse(text, boot);
    for (const Record& r : records) {
        if (r.owner == owner && r.path == path) {
            sinceMs = r.sinceMs;
            return true;
        }
    }
    // Connections of an earlier run of the daemon are gone.
    std::erase_if(records, [&](const Record& r) { return r.owner != owner; });
    // Keeps the written file within the 64 records that Parse reads back.
    if (records.size() >= kMaxRecords)
        records.erase(records.begin());
    records.push_back({owner, path, nowMs});
    sinceMs = nowMs;
    return file.Replace(Serialize(records, boot));
}

// Rewrites only when a record was really removed; a missing or unreadable file, or one from
// another boot, is left untouched.
void NmRuntimeFile::Forget(const std::string& owner, const std::string& path) const {
    if (m_path.empty())
        return;
    LockedFile file(m_path);
    std::string text;
    if (!file.Held() || !file.Read(text, kMaxFileBytes))
        return;
    const std::string& boot = MachineBootId();
    std::vector<Record> records = Parse(text, boot);
    size_t before = records.size();
    std::erase_if(records, [&](const Record& r) { return r.owner == owner && r.path == path; });
    if (records.size() != before)
        file.Replace(Serialize(records, boot));
}

} // namespace qvpn
