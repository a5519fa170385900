/*
 * Keeps the per-user registry in one text file. Readers parse the whole file without a lock. Each
 * change goes through Update, which takes an exclusive flock on a file named after the store with
 * ".lock" added. It then re-reads the store, lets the caller edit the RegistryData in memory and,
 * when asked, writes a new copy to a temporary file that is renamed over the old one. Parse and
 * Serialize turn the line format into data and back. A file Parse rejects is renamed aside only by
 * a second load that runs with a StoreLock in scope, and the store then reads as empty.
 */
#include "platform/services/RegistryStore.h"

#include "platform/base/Hex.h"
#include "platform/base/LastError.h"
#include "platform/base/TextScan.h"
#include "platform/services/UserFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvpn {

namespace {

const char kMagic[] = "quorilan-registry 1";

// Upper-cases ASCII letters only; every other byte, including non-ASCII ones, compares as it is.
char Fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Splits `line` at single spaces into exactly `count` fields.
bool Fields(std::string_view line, std::string_view* fields, size_t count) {
    // Every field but the last must end at a space and the last must hold none. So "key ab" with
    // count 2 gives "key" and "ab", while "key a b" fails. Two spaces in a row give an empty
    // field.
    for (size_t i = 0; i < count; ++i) {
        size_t space = line.find(' ');
        if (i + 1 == count) {
            if (space != std::string_view::npos)
                return false;
            fields[i] = line;
        } else {
            if (space == std::string_view::npos)
                return false;
            fields[i] = line.substr(0, space);
            line.remove_prefix(space + 1);
        }
    }
    return true;
}

// Narrows the parsed 64-bit value to unsigned long; Parse checks the range it needs afterwards.
bool ParseNumber(std::string_view text, unsigned long& value) {
    uint64_t n = 0;
    if (!ParseDecimal(text, 10, n))
        return false;
    value = static_cast<unsigned long>(n);
    return true;
}

// Reads to end of file, retrying reads cut short by a signal. On a failed read it returns false
// with errno still set, which LoadLocked saves before close can change it.
bool ReadAll(int fd, std::string& out) {
    char buffer[16384];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buffer, static_cast<size_t>(n));
    }
}

// Returns the part before the last slash, e.g. "/a/b/registry" gives "/a/b", and "." for a bare
// file name.
std::string DirOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Holds the store's lock file for the life of the object.
class StoreLock {
public:
    // Calls MakePrivateDirs on the store's directory first so the lock file can be created beside
    // the store. It then blocks in flock until it holds the exclusive lock, retrying when a signal
    // interrupts the wait. Any failure leaves m_fd at -1 and keeps errno in m_error for Update to
    // report.
    explicit StoreLock(const std::string& path) {
        MakePrivateDirs(DirOf(path));
        m_fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            int rc;
            do
                rc = flock(m_fd, LOCK_EX);
            while (rc != 0 && errno == EINTR);
            if (rc != 0) {
                m_error = errno;
                close(m_fd);
                m_fd = -1;
            }
        } else {
            m_error = errno;
        }
    }
    ~StoreLock() {
        if (m_fd >= 0)
            close(m_fd); // releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool Held() const { return m_fd >= 0; }
    int Error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

} // namespace

// Orders names by their upper-cased bytes, then by length. So "Key" and "KEY" are the same map
// key, "abc" sorts before "ABD", and "ab" sorts before "ABC".
bool RegistryNameLess::operator()(const std::string& a, const std::string& b) const {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(Fold(a[i])), y = static_cast<unsigned char>(Fold(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

std::string RegistryStore::DefaultPath() {
    return UserFolder("XDG_CONFIG_HOME", ".config") + "/quorilan-vpn/registry";
}

// Lines: the magic line; "key <hex path>"; "value <type> <hex name> <hex data>" under the last key;
// "end <number of values>" last. Anything else, or a missing end line, is a damaged file.
bool RegistryStore::Parse(std::string_view text, RegistryData& data) {
    data.keys.clear();
    RegistryValues* current = nullptr;
    unsigned long values = 0;
    bool ended = false;
    bool first = true;
    while (!text.empty()) {
        size_t newline = text.find('\n');
        // A last line without its newline, or any line after the end line, makes the file damaged.
        if (newline == std::string_view::npos || ended)
            return false;
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline + 1);
        if (first) {
            if (line != kMagic)
                return false;
            first = false;
            continue;
        }
        std::string_view f[4];
        // Paths are looked up through the case-blind map, so a repeated key line in any case
        // reopens the same key and the values merge.
        if (line.substr(0, 4) == "key ") {
            std::string path;
            if (!Fields(line, f, 2) || !HexDecode(f[1], path))
                return false;
            current = &data.keys[path];
        } else if (line.substr(0, 6) == "value ") {
            unsigned long type = 0;
            std::string name, bytes;
            // A value line before any key line has nowhere to go and counts as damage; the type
            // must fit in a DWORD.
            if (!current || !Fields(line, f, 4) || !ParseNumber(f[1], type) || type > 0xFFFFFFFFul ||
                !HexDecode(f[2], name) || !HexDecode(f[3], bytes))
                return false;
            RegistryValue& value = (*current)[name];
            value.type = static_cast<DWORD>(type);
            value.data = std::move(bytes);
            // Counts value lines, not distinct names, which matches the count Serialize writes for
            // a file written whole.
            ++values;
        } else if (line.substr(0, 4) == "end ") {
            unsigned long count = 0;
            if (!Fields(line, f, 2) || !ParseNumber(f[1], count) || count != values)
                return false;
            ended = true;
        } else {
            return false;
        }
    }
    // Text that stops before its end line leaves no partial content behind.
    if (!ended)
        data.keys.clear();
    return ended;
}

// Writes keys and values in RegistryNameLess order, so the same content gives the same text. The
// end line carries the number of value lines for Parse to check.
std::string RegistryStore::Serialize(const RegistryData& data) {
    std::string out = std::string(kMagic) + "\n";
    unsigned long values = 0;
    for (const auto& [path, key] : data.keys) {
        out += "key " + HexEncode(path) + "\n";
        for (const auto& [name, value] : key) {
            out += "value " + std::to_string(value.type) + " " + HexEncode(name) + " " +
                   HexEncode(value.data) + "\n";
            ++values;
        }
    }
    out += "end " + std::to_string(values) + "\n";
    return out;
}

// Builds a name stamped with the local time beside the store and adds -1, -2 and so on while a
// file of that name exists, so an earlier damaged copy is skipped. Returns an empty string when
// the rename fails.
std::string RegistryStore::MoveAside() const {
    char stamp[32];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string aside = m_path + ".damaged-" + stamp;
    for (int i = 1; access(aside.c_str(), F_OK) == 0; ++i)
        aside = m_path + ".damaged-" + stamp + "-" + std::to_string(i);
    if (rename(m_path.c_str(), aside.c_str()) != 0)
        return std::string();
    return aside;
}

// A missing file is an empty store and a success. Reading and parsing run without the lock because
// writers only rename complete files into place. `locked` decides whether a failed parse is
// retried or acted on.
LONG RegistryStore::LoadLocked(RegistryData& data, bool locked) const {
    data.keys.clear();
    int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? static_cast<LONG>(ERROR_SUCCESS)
                               : static_cast<LONG>(Win32ErrorFromErrno(errno));
    std::string text;
    bool ok = ReadAll(fd, text);
    int err = errno;
    close(fd);
    if (!ok)
        return static_cast<LONG>(Win32ErrorFromErrno(err));
    if (Parse(text, data))
        return ERROR_SUCCESS;
    if (!locked) {
        // Writers replace the file whole, so this is real damage; look again under the lock.
        StoreLock lock(m_path);
        // The nested call runs with this lock object in scope, so a failed parse there is acted on
        // rather than retried.
        return LoadLocked(data, true);
    }
    std::string aside = MoveAside();
    if (aside.empty())
        fprintf(stderr,
                "quorilan-vpn: the settings file %s is damaged and could not be moved aside; "
                "starting with empty settings\n",
                m_path.c_str());
    else
        fprintf(stderr,
                "quorilan-vpn: the settings file %s was damaged; kept as %s, starting with empty settings\n",
                m_path.c_str(), aside.c_str());
    // Parse may have filled part of data before it failed; clearing it makes the result an empty
    // store, and the caller still gets success.
    data.keys.clear();
    return ERROR_SUCCESS;
}

LONG RegistryStore::Load(RegistryData& data) const {
    return LoadLocked(data, false);
}

LONG RegistryStore::Write(const RegistryData& data) const {
    std::string dir = DirOf(m_path);
    if (!MakePrivateDirs(dir))
        return static_cast<LONG>(Win32ErrorFromErrno(errno));
    // The process id keeps writers in different processes on different temporary files. The data
    // is written and fsynced there before the rename, so a reader sees either the old file or the
    // new one whole.
    std::string temp = m_path + ".tmp-" + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return static_cast<LONG>(Win32ErrorFromErrno(errno));
    // The mode given to open applies only when the file is new and is reduced by the umask, so it
    // is set again here.
    fchmod(fd, 0600);
    std::string text = Serialize(data);
    size_t done = 0;
    int err = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns zero would make no progress, so it is reported as EIO.
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!err && fsync(fd) != 0)
        err = errno;
    if (close(fd) != 0 && !err)
        err = errno;
    if (!err && rename(temp.c_str(), m_path.c_str()) != 0)
        err = errno;
    // On any failure the temporary file is removed and the old store stays as it was.
    if (err) {
        unlink(temp.c_str());
        return static_cast<LONG>(Win32ErrorFromErrno(err));
    }
    // Syncing the directory makes the rename itself durable; failures here are ignored because the
    // new file is already in place.
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return ERROR_SUCCESS;
}

// Example: A sets X while B sets Y. B's StoreLock blocks until A has renamed its file, then B
// loads content that already holds X. If change fails or leaves write false, the file is untouched
// and change's code is returned.
LONG RegistryStore::Update(const std::function<LONG(RegistryData&, bool&)>& change) const {
    StoreLock lock(m_path);
    if (!lock.Held())
        return static_cast<LONG>(Win32ErrorFromErrno(lock.Error()));
    RegistryData data;
    LONG rc = LoadLocked(data, true);
    if (rc != ERROR_SUCCESS)
        return rc;
    bool write = false;
    rc = change(data, write);
    if (rc != ERROR_SUCCESS || !write)
        return rc;
    return Write(data);
}

} // namespace qvpn
