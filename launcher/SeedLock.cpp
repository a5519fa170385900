/*
 * Takes an exclusive flock on a lock file in the user's folder, first without blocking and then
 * with a blocking wait that SIGALRM cuts short. The lock lasts as long as the SeedLock's
 * descriptor is open, and the destructor closes it.
 */
#include "launcher/SeedLock.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvpn::launcher {
namespace {

// Does nothing; it exists so that SIGALRM breaks the blocking flock with EINTR instead of ending
// the process.
void Interrupt(int) {}

// Opens the lock file; a link planted in its place is removed rather than followed.
int OpenLockFile(int folder) {
    const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = openat(folder, SeedLock::kFileName, flags, 0600);
    // Only ELOOP from O_NOFOLLOW, meaning a link at the name, leads to the unlink and a second
    // open.
    if (fd < 0 && errno == ELOOP && unlinkat(folder, SeedLock::kFileName, 0) == 0)
        fd = openat(folder, SeedLock::kFileName, flags, 0600);
    return fd;
}

} // namespace

SeedLock::~SeedLock() {
    if (m_fd >= 0)
        close(m_fd);
}

bool SeedLock::Acquire(int folder, const std::string& shown, unsigned timeoutSeconds, LaunchError* error) {
    std::string path = shown + "/" + kFileName;
    m_fd = OpenLockFile(folder);
    if (m_fd < 0)
        return error->FailErrno(kExitUserFolder, "cannot open the lock file " + path, errno);
    struct stat st;
    // The check runs on the opened descriptor, so it describes the file actually opened.
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return error->Fail(kExitUserFolder, path + " is not a regular file; move it away");
    if (flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    // Held by another launcher: wait for it, but not for ever (an alarm breaks the wait).
    struct sigaction interrupt = {}, previous = {};
    // sa_flags stays zero, without SA_RESTART, so the interrupted flock returns EINTR instead of
    // resuming.
    interrupt.sa_handler = Interrupt;
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGALRM, &interrupt, &previous);
    alarm(timeoutSeconds);
    int rc = flock(m_fd, LOCK_EX);
    // errno is saved before alarm and sigaction can change it.
    int err = errno;
    // The alarm is cancelled and the previous handler restored whatever flock returned, before the
    // result is looked at.
    alarm(0);
    sigaction(SIGALRM, &previous, nullptr);
    if (rc == 0)
        return true;
    // EINTR here means the alarm fired before the other holder let go.
    if (err == EINTR)
        return error->Fail(kExitLocked, "another start of Quorilan VPN has kept " + shown + " locked for " +
                                            std::to_string(timeoutSeconds) + " seconds; try again later");
    return error->FailErrno(kExitUserFolder, "cannot lock " + path, err);
}

} // namespace qvpn::launcher
