#include "launcher/LaunchPaths.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace qvpn::launcher {

bool LaunchPaths::OwnExecutable(std::string* path, LaunchError* error) {
    char buffer[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return error->FailErrno(kExitSystem, "cannot tell where the launcher itself is (/proc/self/exe)",
                                errno);
    path->assign(buffer, static_cast<size_t>(n));
    return true;
}

std::string LaunchPaths::SeedFolderFor(const std::string& executable) {
    // The kernel's path has no links or dots left, so the folder above bin/ is found by cutting.
    auto parent = [](const std::string& path) {
        size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    };
    return parent(parent(executable)) + "/lib/quorilan-vpn";
}

bool LaunchPaths::DataHome(const char* xdgDataHome, const char* home, std::string* folder,
                           LaunchError* error) {
    // The base directory rules ignore a relative XDG_DATA_HOME: it would depend on where we were started.
    if (xdgDataHome && xdgDataHome[0] == '/') {
        *folder = xdgDataHome;
        return true;
    }
    if (home && home[0] == '/') {
        *folder = std::string(home) + "/.local/share";
        return true;
    }
    return error->Fail(kExitNoHome, "neither XDG_DATA_HOME nor HOME names an absolute folder; cannot tell "
                                    "where your program folder belongs");
}

} // namespace qvpn::launcher
