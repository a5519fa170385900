#pragma once
// An "installed" prefix for the launcher's tests: prefix/bin/quorilan-vpn (the real launcher) and the
// package's program folder prefix/lib/quorilan-vpn, with a listing of every file in it (kind, mode,
// size, time, checksum) to show that nothing wrote to it.

#include <string>
#include <sys/types.h>

namespace qvpn::test {

class InstalledPrefix {
public:
    // Makes the folders below `root` and copies the launcher in.
    explicit InstalledPrefix(const std::string& root);

    const std::string& Root() const { return m_root; }
    std::string Launcher() const { return m_root + "/bin/quorilan-vpn"; }
    std::string Seed() const { return m_root + "/lib/quorilan-vpn"; }

    // Writes a file of the seed (folders on the way), with its mode and modification time.
    void Put(const std::string& name, const std::string& content, mode_t mode, long long mtime) const;
    // Removes write permission from everything in the prefix, as a package manager leaves it; and back.
    void Seal() const;
    void Unseal() const;

    // One line per entry below the prefix: path, kind, mode, size, nanosecond time, content checksum.
    std::string Listing() const;

private:
    std::string m_root;
};

// The permission bits of a file (links not followed) and its modification time in nanoseconds.
mode_t ModeOf(const std::string& path);
long long MtimeNsOf(const std::string& path);
bool IsLink(const std::string& path);

} // namespace qvpn::test
