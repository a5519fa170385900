#pragma once
// Waiting for events instead of for a while: a file appearing or changing (inotify on its folder) and
// a process ending (a pidfd). Every wait has a deadline so that a fault fails the test, not CTest.

#include <functional>
#include <string>

namespace qvpn::test {

// Runs `done` now and after every change in the folder of `path` until it holds; false when
// `timeoutMs` passed first or the process `pid` (when > 0) ended first.
bool WaitForChange(const std::string& path, const std::function<bool()>& done, int timeoutMs = 10000,
                   int pid = -1);
// True once `path` exists.
bool WaitForFile(const std::string& path, int timeoutMs = 10000, int pid = -1);
// True once the file at `path` holds `text`.
bool WaitForText(const std::string& path, const std::string& text, int timeoutMs = 10000, int pid = -1);
// True once the file at `path` holds at least `bytes` bytes.
bool WaitForSize(const std::string& path, long long bytes, int timeoutMs = 10000, int pid = -1);

// A descriptor that becomes readable when process `pid` ends; -1 when the kernel has none.
int OpenPidFd(int pid);
// Waits for `pid` (a child) to end and reaps it; its wait status, or -1 when it still runs.
int WaitForExit(int pid, int timeoutMs);
// The same, but a child still running after `timeoutMs` is killed and reaped, and -1 returned.
int WaitForExitOrKill(int pid, int timeoutMs = 60000);

} // namespace qvpn::test
