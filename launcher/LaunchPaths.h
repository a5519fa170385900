#pragma once
// Where the launcher finds the package's program folder (the seed) and the user's own copy of it.

#include "launcher/LaunchError.h"

#include <string>

namespace qvpn::launcher {

class LaunchPaths {
public:
    // The launcher's own file, resolved by the kernel; false when it cannot be read.
    static bool OwnExecutable(std::string* path, LaunchError* error);
    // The seed beside an installed launcher: <folder of `executable`>/../lib/quorilan-vpn, for a
    // path as the kernel gives it (absolute, resolved).
    static std::string SeedFolderFor(const std::string& executable);
    // The folder the user's program folder lives in: $XDG_DATA_HOME when it is an absolute path,
    // else $HOME/.local/share (arguments are the variables' values, nullptr when unset).
    static bool DataHome(const char* xdgDataHome, const char* home, std::string* folder, LaunchError* error);
    // The user's program folder below the data home. It sits one level down so that the program
    // files, and whatever the updater installs, stay apart from the client's own data there.
    static std::string UserFolderIn(const std::string& dataHome) {
        return dataHome + "/" + kFolderName + "/" + kProgramFolderName;
    }

    static constexpr const char* kFolderName = "quorilan-vpn";
    static constexpr const char* kProgramFolderName = "program";
    static constexpr const char* kClientName = "Quorilan VPN";
};

} // namespace qvpn::launcher
