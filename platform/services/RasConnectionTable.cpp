/*
 * Keeps the simulated dial-up connections in a text file: a magic line, a boot line, a next-handle
 * line, then one "conn" line per connection with six decimal numbers and three hex-encoded texts.
 * Locked takes the file's lock, parses what it can read, hands the records to a caller's function
 * and writes the file back only when that function reports a change. Update wraps this with
 * pruning of dead records and keeps the next handle above every handle in use. A file with a wrong
 * first line or from another boot parses as no records.
 */
#include "platform/services/RasConnectionTable.h"

#include "platform/base/Hex.h"
#include "platform/base/TextScan.h"
#include "platform/services/LockedFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qvpn {

namespace {

// Must be the file's first line; Parse compares it as two space-separated fields.
const char kMagic[] = "quorilan-dialup 1";
// Limits: at most 256 KiB read, 256 records kept, and 512 bytes per text (1024 hex digits).
const size_t kMaxFileBytes = 256 * 1024;
const size_t kMaxRecords = 256;
const size_t kMaxTextBytes = 512;

bool ParseNumber(std::string_view text, uint64_t& value) {
    return ParseDecimal(text, 19, value);
}

bool ParseText(std::string_view field, std::string& text) {
    // TextField writes an empty text as "-" so that no column is empty; this reverses it.
    if (field == "-") {
        text.clear();
        return true;
    }
    return field.size() <= 2 * kMaxTextBytes && HexDecode(field, text);
}

std::string TextField(const std::string& text) {
    return text.empty() ? std::string("-") : HexEncode(text);
}

bool ProcessAlive(int pid) {
    // Signal 0 only probes for the process; EPERM means it exists under another user, so it counts
    // as alive. Non-positive pids are refused because kill would address process groups.
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

} // namespace

const std::string& MachineBootId() {
    // Read once per process, keeping only hex digits and dashes; an unreadable or empty file gives
    // "unknown".
    static const std::string id = [] {
        std::ifstream in("/proc/sys/kernel/random/boot_id");
        std::string line;
        std::getline(in, line);
        std::string clean;
        for (char c : line)
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')
                clean += c;
        return clean.empty() ? std::string("unknown") : clean;
    }();
    return id;
}

std::string RasConnectionTable::DefaultPath() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    // $XDG_RUNTIME_DIR is used only when it is an absolute path.
    std::string base = (runtime && *runtime == '/') ? std::string(runtime) : "/tmp";
    std::string folder = base + "/quorilan-dialup-" + std::to_string(getuid());
    // mkdir may fail because the folder exists; the lstat check then decides: it must be a real
    // directory, not a symlink, owned by this user. Otherwise the empty path makes every Update
    // return false.
    mkdir(folder.c_str(), 0700);
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return std::string();
    return folder + "/connections";
}

void RasConnectionTable::Parse(std::string_view text, const std::string& bootId,
                               std::vector<RasConnectionRecord>& records, uint64_t& nextHandle) {
    records.clear();
    nextHandle = 1;
    bool first = true;
    while (!text.empty()) {
        size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // A last line without a newline is consumed whole.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        std::vector<std::string_view> f;
        // Stops after 11 fields, so a conn line with extra fields gets 11 and fails the size-10
        // test below.
        while (f.size() < 11) {
            size_t space = line.find(' ');
            f.push_back(line.substr(0, space));
            if (space == std::string_view::npos)
                break;
            line.remove_prefix(space + 1);
        }
        if (first) {
            first = false;
            // Wrong magic: no records, and nextHandle stays 1.
            if (f.size() != 2 || std::string(f[0]) + " " + std::string(f[1]) != kMagic)
                return;
            continue;
        }
        uint64_t n[6];
        if (f.size() == 2 && f[0] == "boot") {
            // Records from another boot are dropped, since their clock times and owner pids mean
            // nothing after a restart.
            if (f[1] != bootId) {
                records.clear();
                return;
            }
        } else if (f.size() == 2 && f[0] == "next" && ParseNumber(f[1], n[0])) {
            nextHandle = n[0];
        } else if (f.size() == 10 && f[0] == "conn" && records.size() < kMaxRecords) {
            RasConnectionRecord r;
            bool ok = true;
            for (int i = 0; i < 6; ++i)
                ok = ok && ParseNumber(f[1 + i], n[i]);
            // A bad line is skipped on its own. Handle 0 is refused, state and error must fit a
            // DWORD, and the owner must fit a non-negative int.
            ok = ok && n[0] != 0 && n[1] <= 0xFFFFFFFFu && n[2] <= 0xFFFFFFFFu && n[3] <= 0x7FFFFFFF &&
                 ParseText(f[7], r.entryName) && ParseText(f[8], r.phonebook) &&
                 ParseText(f[9], r.phoneNumber);
            if (!ok)
                continue;
            r.handle = n[0];
            r.state = static_cast<DWORD>(n[1]);
            r.error = static_cast<DWORD>(n[2]);
            r.owner = static_cast<int>(n[3]);
            r.connectedMs = static_cast<int64_t>(n[4]);
            r.dropAtMs = static_cast<int64_t>(n[5]);
            records.push_back(std::move(r));
        }
    }
}

std::string RasConnectionTable::Serialize(const std::string& bootId,
                                          const std::vector<RasConnectionRecord>& records,
                                          uint64_t nextHandle) {
    // The boot line comes before any conn line, so Parse has checked the boot before it keeps a
    // record.
    std::string out =
        std::string(kMagic) + "\nboot " + bootId + "\nnext " + std::to_string(nextHandle) + "\n";
    for (const RasConnectionRecord& r : records)
        out += "conn " + std::to_string(r.handle) + " " + std::to_string(r.state) + " " +
               std::to_string(r.error) + " " + std::to_string(r.owner) + " " + std::to_string(r.connectedMs) +
               " " + std::to_string(r.dropAtMs) + " " + TextField(r.entryName) + " " +
               TextField(r.phonebook) + " " + TextField(r.phoneNumber) + "\n";
    return out;
}

bool RasConnectionTable::Locked(
    const std::function<bool(std::vector<RasConnectionRecord>&, uint64_t&)>& change) const {
    if (m_path.empty())
        return false;
    LockedFile file(m_path);
    if (!file.Held())
        return false;
    std::string text;
    std::vector<RasConnectionRecord> records;
    uint64_t next = 1;
    // A file that cannot be read is no connections: the service starts afresh.
    if (file.Read(text, kMaxFileBytes))
        Parse(text, MachineBootId(), records, next);
    // No change reported: true without rewriting the file.
    if (!change(records, next))
        return true;
    return file.Replace(Serialize(MachineBootId(), records, next));
}

bool RasConnectionTable::Update(
    int64_t nowMs, const std::function<bool(std::vector<RasConnectionRecord>&, uint64_t&)>& change) const {
    return Locked([&](std::vector<RasConnectionRecord>& records, uint64_t& next) {
        size_t before = records.size();
        // A link that is up goes only at its drop time (dropAtMs 5000 goes at nowMs 5000, never
        // when 0); a dial still running or failed goes when its owner process is gone.
        std::erase_if(records, [&](const RasConnectionRecord& r) {
            if (r.Up())
                return r.dropAtMs != 0 && nowMs >= r.dropAtMs;
            return !ProcessAlive(r.owner);
        });
        bool changed = change(records, next);
        // Keeps handles unique: with handles 3 and 7 and next 4, next becomes 8.
        for (const RasConnectionRecord& r : records)
            if (r.handle >= next)
                next = r.handle + 1;
        // Pruning alone counts as a change, so the file is rewritten without the dead records.
        return changed || records.size() != before;
    });
}

} // namespace qvpn
