/*
 * Implements the platform's file and folder calls on Linux paths from NativePath, reporting
 * failures through the last error. Each call makes one system call and, when it fails, picks a
 * code: PathErrorCode tells a missing file from a missing folder for ENOENT, and other errors go
 * through the general errno mapping.
 */
#include "platform/base/FileSystem.h"

#include "platform/base/LastError.h"
#include "platform/base/Path.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using qvpn::NativePath;

namespace qvpn {

DWORD PathErrorCode(int err, const std::string& native) {
    if (err != ENOENT)
        return Win32ErrorFromErrno(err);
    // For /a/b/c the result is 2 when /a/b is a folder and 3 when it is missing or not a folder; a
    // name with no folder part, or directly under /, always gives 2.
    size_t slash = native.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return ERROR_FILE_NOT_FOUND;
    struct stat st;
    if (stat(native.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

} // namespace qvpn

namespace {

void SetErrorForPath(int err, const std::string& native) {
    SetLastError(qvpn::PathErrorCode(err, native));
}

} // namespace

BOOL PathFileExistsA(LPCSTR path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

DWORD GetFileAttributesA(LPCSTR path) {
    std::string native = NativePath(path);
    struct stat st;
    if (native.empty() || stat(native.c_str(), &st) != 0) {
        SetErrorForPath(native.empty() ? ENOENT : errno, native);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    // Only the directory value or the read-only value is returned, never both; access checks write
    // permission for the real user.
    if (access(native.c_str(), W_OK) != 0)
        return FILE_ATTRIBUTE_READONLY;
    return FILE_ATTRIBUTE_NORMAL;
}

BOOL DeleteFileA(LPCSTR path) {
    std::string native = NativePath(path);
    struct stat st;
    // lstat is used so that a link to a folder is removed as a link, while a real folder is
    // refused.
    if (lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(native.c_str()) != 0) {
        SetErrorForPath(errno, native);
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileA(LPCSTR from, LPCSTR to) {
    return MoveFileExA(from, to, 0);
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    std::string src = NativePath(from);
    std::string dst = NativePath(to);
    // Without the flag, RENAME_NOREPLACE makes the rename fail on an existing target instead of
    // replacing it.
    unsigned int renameFlags = (flags & MOVEFILE_REPLACE_EXISTING) ? 0u : RENAME_NOREPLACE;
    if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), renameFlags) != 0) {
        int err = errno;
        struct stat st;
        // ENOENT while the source is still there means the target's folder is missing, reported as
        // 3.
        if (err == ENOENT && lstat(src.c_str(), &st) != 0)
            SetErrorForPath(err, src);
        else if (err == ENOENT)
            SetLastError(ERROR_PATH_NOT_FOUND);
        else
            SetLastErrorFromErrno(err);
        return FALSE;
    }
    return TRUE;
}

BOOL CreateHardLinkA(LPCSTR newName, LPCSTR existing, void*) {
    std::string from = NativePath(existing);
    std::string to = NativePath(newName);
    if (link(from.c_str(), to.c_str()) != 0) {
        int err = errno;
        if (err == EEXIST)
            SetLastError(ERROR_ALREADY_EXISTS);
        else if (err == ENOENT)
            SetErrorForPath(err, from);
        else
            SetLastErrorFromErrno(err);
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, void*) {
    std::string native = NativePath(path);
    // Trailing slashes are dropped, keeping a lone "/"; the 0777 mode is narrowed by the umask.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    if (mkdir(native.c_str(), 0777) != 0) {
        int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            SetLastError(ERROR_PATH_NOT_FOUND);
        else
            SetLastErrorFromErrno(err);
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path) {
    std::string native = NativePath(path);
    if (rmdir(native.c_str()) != 0) {
        SetErrorForPath(errno, native);
        return FALSE;
    }
    return TRUE;
}
