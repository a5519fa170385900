#pragma once
// Waiting for what another process does, by events rather than by the clock: text appearing in
// a file (inotify on its folder) and a process ending (a pidfd).

#include <string>
#include <sys/types.h>

namespace qvpn::test {

// True once the file at `path` contains `text`; false when `timeoutMs` passes first.
bool WaitForText(const std::string& path, const std::string& text, int timeoutMs = 30000);

// The wait status of the child `pid` once it ends; -1 (and the child killed) when `timeoutMs`
// passes first.
int WaitForExit(pid_t pid, int timeoutMs = 60000);

} // namespace qvpn::test
