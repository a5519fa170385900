/*
 * Implements CFile over a Linux file descriptor, mapping the framework's open flags, share modes
 * and error codes onto open, flock and errno. Open converts the path, opens without truncating,
 * takes an advisory lock for the share mode, and only then truncates. Its failures set the last
 * error and, when given one, fill the CFileException. The other members work on m_fd; Read, Write,
 * Seek and SetLength throw through Throw, which turns errno into a Win32 code and a cause via
 * CauseFor.
 */
#include "platform/base/File.h"

#include "platform/base/FileSystem.h"
#include "platform/base/LastError.h"
#include "platform/base/Path.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Codes with no matching cause become genericException.
int CauseFor(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return CFileException::fileNotFound;
    case ERROR_PATH_NOT_FOUND:
        return CFileException::badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
        return CFileException::tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
        return CFileException::accessDenied;
    case ERROR_INVALID_HANDLE:
        return CFileException::invalidFile;
    case ERROR_SHARING_VIOLATION:
        return CFileException::sharingViolation;
    case ERROR_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
        return CFileException::diskFull;
    default:
        return CFileException::genericException;
    }
}

} // namespace

CFile::~CFile() {
    Close();
}

BOOL CFile::Open(LPCSTR path, UINT flags, CFileException* error) {
    Close();
    std::string native = qvpn::NativePath(path);
    // The low two bits pick the access mode; 0 and 3 both open for reading only.
    int access = (flags & 0x3) == modeWrite ? O_WRONLY : (flags & 0x3) == modeReadWrite ? O_RDWR : O_RDONLY;
    int oflags = access | O_CLOEXEC;
    if (flags & modeCreate)
        oflags |= O_CREAT | ((flags & modeNoTruncate) ? 0 : O_TRUNC);
    // modeCreateNew works only together with modeCreate; O_EXCL makes an existing name fail with
    // EEXIST, reported as ERROR_FILE_EXISTS.
    if ((flags & modeCreate) && (flags & modeCreateNew))
        oflags |= O_EXCL | O_NOFOLLOW;
    // Truncation waits until the share check has passed, so a denied open never empties the file.
    bool truncate = (oflags & O_TRUNC) != 0;
    oflags &= ~O_TRUNC;
    int fd = open(native.c_str(), oflags, 0666);
    if (fd < 0) {
        DWORD code = errno == EEXIST ? ERROR_FILE_EXISTS : qvpn::PathErrorCode(errno, native);
        SetLastError(code);
        if (error)
            *error = CFileException(CauseFor(code), static_cast<LONG>(code));
        return FALSE;
    }
    // Share modes as advisory locks: deny-write holds an exclusive lock, a writer a shared one.
    UINT share = flags & 0x70;
    bool writes = access != O_RDONLY;
    int lockOp = 0;
    // Two openers that both ask for a deny share both need LOCK_EX, so they exclude each other; a
    // reader with shareDenyNone or shareCompat takes no lock and is never refused.
    if (share == shareDenyWrite || share == shareExclusive || share == shareDenyRead)
        lockOp = LOCK_EX;
    else if (writes)
        lockOp = LOCK_SH;
    // LOCK_NB turns a lock held elsewhere into an immediate sharing violation instead of a wait.
    if (lockOp && flock(fd, lockOp | LOCK_NB) != 0) {
        ::close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        if (error)
            *error = CFileException(CFileException::sharingViolation, ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (truncate && ftruncate(fd, 0) != 0) {
        // errno is saved first, because close may change it.
        int err = errno;
        ::close(fd);
        DWORD code = SetLastErrorFromErrno(err);
        if (error)
            *error = CFileException(CauseFor(code), static_cast<LONG>(code));
        return FALSE;
    }
    m_fd = fd;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

void CFile::Throw(int err) {
    DWORD code = SetLastErrorFromErrno(err);
    throw CFileException(CauseFor(code), static_cast<LONG>(code));
}

UINT CFile::Read(void* buffer, UINT count) {
    if (m_fd < 0)
        Throw(EBADF);
    for (;;) {
        ssize_t n = ::read(m_fd, buffer, count);
        if (n >= 0)
            return static_cast<UINT>(n);
        if (errno != EINTR)
            Throw(errno);
    }
}

void CFile::Write(const void* buffer, UINT count) {
    if (m_fd < 0)
        Throw(EBADF);
    const char* p = static_cast<const char*>(buffer);
    size_t left = count;
    while (left > 0) {
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Throw(errno);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void CFile::Flush() {
    // EINVAL means the descriptor does not support syncing and is not treated as a failure; on a
    // closed file nothing happens.
    if (m_fd >= 0 && fsync(m_fd) != 0 && errno != EINVAL)
        Throw(errno);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    // A closed file has m_fd of -1, so lseek fails with EBADF and the call throws.
    off_t r = lseek(m_fd, offset, whence);
    if (r < 0)
        Throw(errno);
    return static_cast<ULONGLONG>(r);
}

ULONGLONG CFile::GetLength() const {
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0)
        return 0;
    return static_cast<ULONGLONG>(st.st_size);
}

ULONGLONG CFile::GetPosition() const {
    off_t r = m_fd < 0 ? -1 : lseek(m_fd, 0, SEEK_CUR);
    return r < 0 ? 0 : static_cast<ULONGLONG>(r);
}

void CFile::SetLength(ULONGLONG length) {
    if (m_fd < 0 || ftruncate(m_fd, static_cast<off_t>(length)) != 0)
        Throw(m_fd < 0 ? EBADF : errno);
}

void CFile::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
