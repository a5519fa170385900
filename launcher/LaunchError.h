#pragma once
// Why the launcher could not start the client: an exit status and a line for standard error.

#include <string>

namespace qvpn::launcher {

// Exit statuses, after sysexits.h where one fits, and the shell's for a program it cannot run.
enum LaunchExit : int {
    kExitSystem = 71,     // its own path or a system call it cannot do without
    kExitNoSeed = 66,     // the package's program folder is missing, unreadable or without a version
    kExitUserFolder = 73, // the user's program folder cannot be made or written (disk full too)
    kExitLocked = 75,     // another launcher kept the folder locked for too long
    kExitNoHome = 78,     // neither XDG_DATA_HOME nor HOME names a folder
    kExitCannotRun = 126, // the client is there but cannot be started
    kExitNoProgram = 127, // the client is missing from the user's folder
};

struct LaunchError {
    int exitCode = 0;
    std::string message;

    // Records the failure (the first one wins) and returns false, for `return error->Fail(...)`.
    bool Fail(int code, std::string text);
    // The same with strerror(err) appended.
    bool FailErrno(int code, const std::string& text, int err);
};

} // namespace qvpn::launcher
