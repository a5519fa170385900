#pragma once
// CFile: a binary file by path in system form. Open reports failure by result and last error;
// Read and Write throw CFileException on a failed call, as the framework's file class does.

#include "platform/base/WinTypes.h"

#include <exception>

class CFileException : public std::exception {
public:
    enum Cause {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    CFileException() = default;
    CFileException(int cause, LONG osError) : m_cause(cause), m_lOsError(osError) {}
    const char* what() const noexcept override { return "file error"; }

    int m_cause = none;
    LONG m_lOsError = 0; // the Win32 error code
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        // With modeCreate: fails with 80 when anything, a link included, already has the name.
        modeCreateNew = 0x10000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens or creates the file. A file opened with shareDenyWrite or shareExclusive cannot be
    // opened for writing by anyone else (ERROR_SHARING_VIOLATION), and vice versa.
    BOOL Open(LPCSTR path, UINT flags, CFileException* error = nullptr);
    // Reads up to `count` bytes; 0 at the end of the file.
    UINT Read(void* buffer, UINT count);
    // Writes all `count` bytes or throws.
    void Write(const void* buffer, UINT count);
    void Flush();
    ULONGLONG Seek(LONGLONG offset, UINT from);
    ULONGLONG GetLength() const;
    ULONGLONG GetPosition() const;
    void SetLength(ULONGLONG length);
    // Closes; never throws.
    void Close();
    void Abort() { Close(); }
    bool IsOpen() const { return m_fd >= 0; }

private:
    [[noreturn]] void Throw(int err);
    int m_fd = -1;
};
