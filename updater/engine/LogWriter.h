#pragma once
// CLogWriter: a named log file of the updater. Lines are "time | level |  name |\ttext", flushed
// one by one; lines above the threshold are not written. Texts are CP949 and reach the file as UTF-8.

#include "platform/base/WinTypes.h"

#include <cstdio>

class CLogWriter {
public:
    CLogWriter(LPCSTR name, int threshold);
    virtual ~CLogWriter();
    CLogWriter(const CLogWriter&) = delete;
    CLogWriter& operator=(const CLogWriter&) = delete;

    // Creates (or empties) the log file; without a file the writer silently writes nothing.
    void OpenLogFile(LPCSTR path);
    // printf rules; the message is cut at 10,239 bytes.
    void WriteLog(int level, LPCSTR format, ...) __attribute__((format(printf, 3, 4)));

protected:
    virtual void WriteLine(int level, LPCSTR name, LPCSTR text);

    char m_szName[20];
    int m_nThreshold;
    FILE* m_pFile = nullptr;
};

// What a log line shows in place of a password: eight asterisks, or nothing when there is none.
inline LPCSTR PasswordMask(LPCSTR password) {
    return (password && *password) ? "********" : "";
}
