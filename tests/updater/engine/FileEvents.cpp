/*
 * Waits on another process through kernel events instead of sleeping in a loop. WaitForText
 * watches the file's folder with inotify and reads the whole file again after each batch of
 * events, until the text appears or the deadline passes. WaitForExit polls a pidfd, which becomes
 * readable when the child ends, and then reaps the child with waitpid; on a timeout it kills the
 * child first.
 */
#include "tests/updater/engine/FileEvents.h"

#include "tests/support/TestEnv.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvpn::test {

namespace {

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamps at 0 so that a deadline already past (for example 5 ms ago, giving -5) makes poll
    // return at once, instead of passing a negative value that poll treats as an infinite wait.
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

} // namespace

bool WaitForText(const std::string& path, const std::string& text, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // The watch is on the folder, not the file, so a file created after the call is seen too; this
    // relies on the path containing a '/', as Work() paths do.
    std::string folder = path.substr(0, path.rfind('/'));
    if (fd < 0 ||
        inotify_add_watch(fd, folder.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    bool found = false;
    for (;;) {
        // Looked at after the watch is set, so no write can fall between the look and the wait.
        if (ReadFile(path).find(text) != std::string::npos) {
            found = true;
            break;
        }
        struct pollfd p = {fd, POLLIN, 0};
        // A timeout (0) or an error (-1) ends the wait, and found stays false.
        if (poll(&p, 1, RemainingMs(deadline)) <= 0)
            break;
        char events[4096];
        // The descriptor is non-blocking, so this drains every queued event and stops when read
        // fails with nothing left; the events themselves are never inspected, because any event
        // only triggers another read of the file.
        while (read(fd, events, sizeof events) > 0) {
        }
    }
    close(fd);
    return found;
}

int WaitForExit(pid_t pid, int timeoutMs) {
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    // If pidfd_open fails, the code falls through to a plain blocking waitpid, which has no
    // timeout.
    if (pidfd >= 0) {
        struct pollfd p = {pidfd, POLLIN, 0};
        int ready = poll(&p, 1, timeoutMs);
        close(pidfd);
        if (ready <= 0) {
            // On a timeout the child is killed and reaped, so no zombie is left behind, and the
            // caller gets -1 instead of a wait status.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

} // namespace qvpn::test
