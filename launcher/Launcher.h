#pragma once
// The launcher of an installed copy: keeps the user's own program folder seeded from the package's
// read-only one (copied when missing, refreshed when the package is newer) and starts the client
// there, so the client, the updater and what it installs live in a folder the user owns.

#include "launcher/LaunchError.h"

#include <csignal>
#include <string>

namespace qvpn::launcher {

class Launcher {
public:
    // Seeds the folder and replaces this process with the client, handing on `argv` after the
    // program name. Returns only on failure: the exit status, with the reason in `error`.
    static int Run(int argc, char** argv, LaunchError* error);

    // How long a launcher waits for another one that is seeding the same folder.
    static constexpr unsigned kLockTimeoutSeconds = 120;

private:
    static int OpenSeed(const std::string& path, LaunchError* error);
    static int OpenUserFolder(const std::string& path, LaunchError* error);
    static bool Prepare(int seed, const std::string& seedPath, int user, const std::string& userPath,
                        LaunchError* error);
    static int Start(int user, const std::string& userPath, int argc, char** argv,
                     sighandler_t fileSizeSignal, LaunchError* error);
};

} // namespace qvpn::launcher
