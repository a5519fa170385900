#pragma once
// CFileFind: files matching a path whose last part may hold '*' and '?' ("*.*" matches all).

#include "platform/base/String.h"
#include "platform/base/Time.h"

#include <string>
#include <vector>

class CFileFind {
public:
    // Starts a search; TRUE when something matches. Call FindNextFile before reading the first match.
    BOOL FindFile(LPCSTR pattern = "*.*", DWORD flags = 0);
    // Moves to the next match; FALSE when the match it moved to is the last one.
    BOOL FindNextFile();
    void Close();

    CString GetFileName() const;
    CString GetFilePath() const;
    ULONGLONG GetLength() const;
    BOOL GetLastWriteTime(CTime& time) const;
    BOOL IsDirectory() const;
    BOOL IsDots() const;

private:
    struct Entry {
        std::string name;
        std::string native;
    };
    std::string m_folder; // system form, with its trailing '\' when not empty
    std::vector<Entry> m_entries;
    size_t m_next = 0;
    long m_current = -1;
};
