/*
 * Keeps a small per-user file consistent between processes: the constructor creates the parent
 * folders, opens the path plus ".lock" and blocks in flock until it holds the exclusive lock,
 * which lasts until the destructor closes that descriptor. Read and Replace work on the data file
 * itself; Replace refuses unless the lock is held. Every failure leaves its errno in m_error.
 */
#include "platform/services/LockedFile.h"

#include "platform/services/UserFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvpn {

namespace {

// "a/b" gives "a", "/x" gives "/" and a bare "x" gives ".".
std::string DirOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Loops over short writes and retries on EINTR; a write of zero bytes becomes EIO so the caller
// still finds an errno.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

LockedFile::LockedFile(std::string path) : m_path(std::move(path)) {
    MakePrivateDirs(DirOf(m_path));
    // The lock file is created when missing and never removed; O_NOFOLLOW makes open fail when a
    // symbolic link sits at that path.
    m_lockFd = open((m_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0) {
        m_error = errno;
        return;
    }
    int rc;
    do
        rc = flock(m_lockFd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        m_error = errno;
        close(m_lockFd);
        m_lockFd = -1;
    }
}

LockedFile::~LockedFile() {
    if (m_lockFd >= 0)
        close(m_lockFd); // releases the lock
}

bool LockedFile::Read(std::string& text, size_t maxBytes) {
    text.clear();
    // O_NONBLOCK keeps the open from blocking on a FIFO at the path; fstat below then refuses it
    // as not a regular file.
    int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        m_error = errno;
        // A missing file is success with empty text, though m_error is still set to ENOENT.
        return errno == ENOENT;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() ||
        static_cast<unsigned long long>(st.st_size) > maxBytes) {
        m_error = EFBIG;
        close(fd);
        return false;
    }
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_error = errno;
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        // The bound is checked again as bytes arrive, since the file can grow after fstat.
        if (text.size() + static_cast<size_t>(n) > maxBytes) {
            m_error = EFBIG;
            close(fd);
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

bool LockedFile::Replace(const std::string& text) {
    if (!Held())
        return false;
    // The temporary file sits in the same folder, so rename replaces the file in one step and a
    // reader sees either the old or the new contents.
    std::string temp = m_path + ".tmp-" + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    // fchmod sets 0600 even when a temporary file of that name already existed; fsync puts the
    // data on disk before the rename; errno is taken at once because close may change it.
    bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(temp.c_str(), m_path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        m_error = err;
        unlink(temp.c_str());
    }
    return ok;
}

} // namespace qvpn
