#pragma once
// CUpdateLock: one update run at a time per working folder. An exclusive lock on a file in the
// working folder, held for the life of the object; the kernel drops it when the process ends,
// also on kill -9, and a program started by the run does not inherit it.

#include "platform/base/File.h"

class CUpdateLock {
public:
    static constexpr const char* kFileName = "Quorilan_Update.lock";

    // False when another run holds the lock (ERROR_SHARING_VIOLATION) or the file cannot serve as
    // one (anything there but a regular file is refused); the reason is the last error.
    bool Acquire();

private:
    CFile m_file;
};
