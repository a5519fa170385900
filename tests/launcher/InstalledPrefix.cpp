/*
 * Builds a throwaway installed tree, with the launcher copied in and a seed folder, and toggles
 * its write bits the way a package manager would. Listing snapshots every entry's mode, size,
 * nanosecond time, inode and, for regular files, an FNV-1a checksum, then sorts the lines. Two
 * listings of an untouched tree therefore compare equal, and a rewritten or replaced file changes
 * its line.
 */
#include "tests/launcher/InstalledPrefix.h"

#include "tests/support/TestFiles.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace qvpn::test {
namespace {

namespace fs = std::filesystem;

// lstat describes a symlink itself rather than its target, and any failure throws, which ends the
// whole listing or mode change.
struct stat Lstat(const std::string& path) {
    struct stat st = {};
    if (lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + path);
    return st;
}

// FNV-1a: enough to tell a changed file from an unchanged one.
unsigned long long Checksum(const std::string& bytes) {
    unsigned long long hash = 14695981039346656037ull;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// Symlinks are skipped because chmod would follow them. Sealing clears write for owner, group and
// others, but unsealing adds back only owner write, so a 0664 file returns as 0644.
void ChangeWriteBits(const std::string& root, bool writable) {
    std::vector<std::string> paths = {root};
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_symlink())
            paths.push_back(entry.path());
    for (const std::string& path : paths) {
        mode_t mode = Lstat(path).st_mode & 07777;
        chmod(path.c_str(), writable ? mode | S_IWUSR : mode & ~mode_t(0222));
    }
}

} // namespace

InstalledPrefix::InstalledPrefix(const std::string& root) : m_root(root) {
    fs::create_directories(m_root + "/bin");
    fs::create_directories(Seed());
    fs::copy_file(QVPN_LAUNCHER_PROGRAM, Launcher());
}

void InstalledPrefix::Put(const std::string& name, const std::string& content, mode_t mode,
                          long long mtime) const {
    std::string path = Seed() + "/" + name;
    WriteFileAt(path, content, mtime);
    chmod(path.c_str(), mode);
}

void InstalledPrefix::Seal() const {
    ChangeWriteBits(m_root, false);
}

void InstalledPrefix::Unseal() const {
    ChangeWriteBits(m_root, true);
}

std::string InstalledPrefix::Listing() const {
    std::vector<std::string> lines;
    for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
        std::string path = entry.path();
        struct stat st = Lstat(path);
        std::ostringstream line;
        line << path.substr(m_root.size()) << ' ' << std::oct << st.st_mode << std::dec << ' ' << st.st_size
             << ' ' << MtimeNsOf(path) << ' ' << st.st_ino;
        if (S_ISREG(st.st_mode))
            line << ' ' << std::hex << Checksum(ReadFile(path));
        lines.push_back(line.str());
    }
    std::sort(lines.begin(), lines.end());
    std::string listing;
    for (const std::string& line : lines)
        listing += line + "\n";
    return listing;
}

mode_t ModeOf(const std::string& path) {
    return Lstat(path).st_mode & 07777;
}

long long MtimeNsOf(const std::string& path) {
    struct stat st = Lstat(path);
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace qvpn::test
