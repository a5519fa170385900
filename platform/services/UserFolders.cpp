/*
 * Finds per-user base folders from an XDG variable or HOME, and creates a folder chain parents
 * first, each new folder with mode 0700.
 */
#include "platform/services/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace qvpn {

std::string UserFolder(const char* xdgVariable, const char* homeFallback) {
    const char* xdg = getenv(xdgVariable);
    // A relative or empty XDG value is ignored, falling back to HOME.
    if (xdg && *xdg == '/')
        return xdg;
    const char* home = getenv("HOME");
    return std::string(home && *home ? home : ".") + "/" + homeFallback;
}

bool MakePrivateDirs(const std::string& dir) {
    if (dir.empty())
        return true;
    struct stat st;
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = dir.find_last_of('/');
    // slash > 0 stops at a leading slash, so "/a" recurses on nothing.
    if (slash != std::string::npos && slash > 0 && !MakePrivateDirs(dir.substr(0, slash)))
        return false;
    // EEXIST accepts a folder that appeared between the stat and the mkdir.
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace qvpn
