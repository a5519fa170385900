/*
 * Waits by watching instead of sleeping. WaitForChange keeps an inotify watch on the nearest
 * existing folder of the path and polls it together with a pidfd of the writer. It tests its
 * condition after each wake and ends on the condition, the deadline or the writer's exit.
 * WaitForFile, WaitForText and WaitForSize are conditions built on it. WaitForExit polls a pidfd
 * until the deadline and then reaps with waitpid.
 */
#include "tests/support/Waiting.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvpn::test {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0, because a negative poll timeout would wait without end.
int MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The nearest existing folder at or above the folder of `path`: a file in a folder made later still
// shows up as events on the way down.
std::string WatchedFolder(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    // For /a/b/c.txt with only /a existing, this climbs from /a/b to /a. A relative path with no
    // existing folder gives ".".
    while (!folder.empty() && !std::filesystem::is_directory(folder, ec) && folder != folder.root_path())
        folder = folder.parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

} // namespace

int OpenPidFd(int pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool WaitForChange(const std::string& path, const std::function<bool()>& done, int timeoutMs, int pid) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    std::string watched;
    int pidFd = pid > 0 ? OpenPidFd(pid) : -1;
    bool result = false;
    for (;;) {
        // Watch the folder before looking, so that no change falls between the look and the wait.
        std::string folder = WatchedFolder(path);
        // Once a deeper folder exists the watch moves to it; the earlier watch stays and only adds
        // wakeups.
        if (notify >= 0 && folder != watched) {
            inotify_add_watch(notify, folder.c_str(),
                              IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE);
            watched = folder;
        }
        if (done()) {
            result = true;
            break;
        }
        int left = MillisecondsLeft(deadline);
        if (left == 0)
            break;
        pollfd fds[2] = {{notify, POLLIN, 0}, {pidFd, POLLIN, 0}};
        int n = poll(fds, pidFd >= 0 ? 2 : 1, left);
        if (n < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            char events[4096];
            // The events are read and dropped, since only the fact of a change matters and done()
            // looks again on the next turn. The non-blocking descriptor makes read fail once the
            // queue is empty.
            while (read(notify, events, sizeof events) > 0) {
            }
        }
        // Once the process has ended no more writes will come, so the loop stops after a last
        // look.
        if (pidFd >= 0 && (fds[1].revents & POLLIN)) {
            result = done(); // its last words may be what we waited for
            break;
        }
    }
    if (pidFd >= 0)
        close(pidFd);
    if (notify >= 0)
        close(notify);
    return result;
}

bool WaitForFile(const std::string& path, int timeoutMs, int pid) {
    return WaitForChange(
        path, [&] { return access(path.c_str(), F_OK) == 0; }, timeoutMs, pid);
}

bool WaitForText(const std::string& path, const std::string& text, int timeoutMs, int pid) {
    return WaitForChange(
        path,
        [&] {
            FILE* f = fopen(path.c_str(), "rb");
            if (!f)
                return false;
            std::string content;
            char buffer[8192];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
                content.append(buffer, n);
            fclose(f);
            return content.find(text) != std::string::npos;
        },
        timeoutMs, pid);
}

bool WaitForSize(const std::string& path, long long bytes, int timeoutMs, int pid) {
    return WaitForChange(
        path,
        [&] {
            struct stat st;
            return stat(path.c_str(), &st) == 0 && st.st_size >= bytes;
        },
        timeoutMs, pid);
}

int WaitForExit(int pid, int timeoutMs) {
    int status = 0;
    int pidFd = OpenPidFd(pid);
    if (pidFd >= 0) {
        pollfd p = {pidFd, POLLIN, 0};
        int n;
        // Retries a poll interrupted by a signal. A result of 0 means the deadline passed with the
        // child alive, which is reported as -1 without reaping.
        while ((n = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
        }
        close(pidFd);
        if (n == 0)
            return -1;
    }
    // Reaps the child. When no pidfd could be opened, this is the only wait and it has no
    // deadline.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

int WaitForExitOrKill(int pid, int timeoutMs) {
    int status = WaitForExit(pid, timeoutMs);
    // -1 comes from a timeout or a failed waitpid, and it is still the value returned after the
    // kill.
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return status;
}

} // namespace qvpn::test
