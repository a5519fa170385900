/*
 * Keeps a per-thread last-error code like the platform's and translates POSIX errno values into
 * Win32 codes. The wrappers use it to report failures in the numbers their callers already test
 * for.
 */
#include "platform/base/LastError.h"

#include <cerrno>

namespace {
// Because it is thread_local, each thread sees only its own code, and that code starts at
// ERROR_SUCCESS.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD code) {
    t_lastError = code;
}

DWORD Win32ErrorFromErrno(int err) {
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    // EWOULDBLOCK, which is the same value as EAGAIN on Linux, is reported as a sharing violation.
    case EWOULDBLOCK:
        return ERROR_SHARING_VIOLATION;
    case ENOEXEC:
        return ERROR_BAD_EXE_FORMAT;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case ETIMEDOUT:
        return ERROR_TIMEOUT;
    case EIO:
        return ERROR_GEN_FAILURE;
    case ENOTSUP:
        return ERROR_NOT_SUPPORTED;
    // Any errno not listed here falls back to the general failure code 31.
    default:
        return ERROR_GEN_FAILURE;
    }
}

// For example, ENOSPC sets and returns 112 (ERROR_DISK_FULL).
DWORD SetLastErrorFromErrno(int err) {
    DWORD code = Win32ErrorFromErrno(err);
    SetLastError(code);
    return code;
}
