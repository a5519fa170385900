#pragma once
// A small per-user state file shared between processes: held under an exclusive lock (a ".lock"
// file beside it) for the life of the object, read whole and replaced atomically (mode 0600).

#include <cstddef>
#include <string>

namespace qvpn {

class LockedFile {
public:
    // Creates the missing folders (0700) and waits for the lock.
    explicit LockedFile(std::string path);
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    bool Held() const { return m_lockFd >= 0; }
    // errno of the last failure.
    int Error() const { return m_error; }

    // The whole file; a missing file reads as empty. False for a file larger than `maxBytes`, one
    // that is not a regular file of this user (a link is not followed), or a read error.
    bool Read(std::string& text, size_t maxBytes);
    // Writes `text` to a temporary file and renames it over the file.
    bool Replace(const std::string& text);

private:
    std::string m_path;
    int m_lockFd = -1;
    int m_error = 0;
};

} // namespace qvpn
