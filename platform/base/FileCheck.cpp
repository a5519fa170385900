/*
 * Inspects and opens files by path, telling their kind with lstat and fstat, and checks where a
 * path really leads with realpath. KindOf is the look that OpenRegularFile takes before opening,
 * and the open then checks again on the descriptor. ResolvedPath and ResolvesInside both split off
 * the last part with SplitLast and resolve only the folders, so the final name is never followed.
 */
#include "platform/base/FileCheck.h"

#include "platform/base/FileSystem.h"
#include "platform/base/LastError.h"
#include "platform/base/Path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvpn {

namespace {

std::string RealPath(const std::string& native) {
    char resolved[PATH_MAX];
    // Empty when the path does not exist or cannot be resolved.
    return realpath(native.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Splits at the last '/': "a/b" gives "a" and "b", "/b" gives "/" and "b", "b" gives "." and "b",
// and "a/b/" gives "a/b" and an empty name.
void SplitLast(const std::string& native, std::string* folder, std::string* name) {
    size_t slash = native.rfind('/');
    if (slash == std::string::npos) {
        *folder = ".";
        *name = native;
    } else {
        *folder = slash == 0 ? "/" : native.substr(0, slash);
        *name = native.substr(slash + 1);
    }
}

} // namespace

FileKind KindOf(LPCSTR path) {
    std::string native = NativePath(path);
    struct stat st;
    if (native.empty() || lstat(native.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR || native.empty() ? FileKind::Missing : FileKind::Other;
    // A link is judged by its target; a dangling one fails stat and is Other.
    if (S_ISLNK(st.st_mode) && stat(native.c_str(), &st) != 0)
        return FileKind::Other;
    return S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Other;
}

int OpenRegularFile(LPCSTR path) {
    std::string native = NativePath(path);
    // The kind is known before the open, so opening has no side effect on a device or a pipe.
    FileKind kind = KindOf(path);
    if (kind != FileKind::Regular) {
        SetLastError(kind == FileKind::Missing ? PathErrorCode(ENOENT, native) : ERROR_ACCESS_DENIED);
        return -1;
    }
    // O_NONBLOCK keeps the open from waiting on a pipe put in place after the check; it is cleared
    // again below so that reads block normally.
    int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(PathErrorCode(errno, native));
        return -1;
    }
    // It may have been swapped between the look and the open.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int FileMode(LPCSTR path) {
    struct stat st;
    if (stat(NativePath(path).c_str(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

BOOL SetFileMode(LPCSTR path, int mode) {
    if (chmod(NativePath(path).c_str(), static_cast<mode_t>(mode)) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

std::string ResolvedPath(LPCSTR path) {
    std::string folder, name;
    SplitLast(NativePath(path), &folder, &name);
    std::string real = RealPath(folder);
    if (real.empty() || name.empty() || name == "." || name == "..")
        return std::string();
    return real == "/" ? "/" + name : real + "/" + name;
}

bool ResolvesInside(LPCSTR path, const std::string& root) {
    std::string realRoot = RealPath(root);
    std::string native = NativePath(path);
    if (realRoot.empty() || native.empty())
        return false;
    // A relative path is joined onto `root` as given, not onto its resolved form.
    if (native[0] != '/')
        native = root + "/" + native;
    // The deepest folder that exists decides; what is still to be made is made inside it.
    std::string folder, name;
    SplitLast(native, &folder, &name);
    std::string rest;
    std::string real;
    // Climbs until realpath succeeds, gathering the missing parts in `rest`: for /r/a/b/f with
    // only /r existing, real is the resolved /r and rest is "/a/b".
    for (;;) {
        real = RealPath(folder);
        if (!real.empty())
            break;
        std::string up, part;
        SplitLast(folder, &up, &part);
        if (up == folder)
            return false;
        rest = "/" + part + rest;
        folder = up;
    }
    for (size_t at = 0; at < rest.size();) {
        size_t next = rest.find('/', at + 1);
        std::string part = rest.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        // A ".." among the parts still to be made could lead above `real`, so it is refused.
        if (part == "..")
            return false;
        at = next == std::string::npos ? rest.size() : next;
    }
    if (name == "..")
        return false;
    // Comparing with a trailing '/' keeps /data/rootx from passing as inside /data/root.
    return real == realRoot || real.compare(0, realRoot.size() + 1, realRoot + "/") == 0;
}

BOOL FlushFolderOf(LPCSTR path) {
    std::string folder, name;
    SplitLast(NativePath(path), &folder, &name);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    int rc = fsync(fd);
    int err = errno;
    close(fd);
    if (rc != 0) {
        SetLastErrorFromErrno(err);
        return FALSE;
    }
    return TRUE;
}

} // namespace qvpn
