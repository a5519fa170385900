/*
 * Implements CFileFind by gathering every match up front into m_entries, sorted by UTF-8 name, and
 * then stepping through them. FindFile splits the pattern at its last '\' or '/', and stats a name
 * with no wildcard directly; otherwise it reads the folder and filters the entries with fnmatch.
 * The getters stat the current entry's Linux path on each call and convert names back to CP949.
 */
#include "platform/base/FileFind.h"

#include "platform/base/CodePage.h"
#include "platform/base/LastError.h"
#include "platform/base/Path.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

BOOL CFileFind::FindFile(LPCSTR pattern, DWORD) {
    Close();
    CString sysPattern(pattern ? pattern : "*.*");
    int sep = sysPattern.ReverseFind('\\');
    int slash = sysPattern.ReverseFind('/');
    int cut = std::max(sep, slash);
    CString folder = cut >= 0 ? sysPattern.Left(cut + 1) : CString();
    CString namePattern = cut >= 0 ? sysPattern.Mid(cut + 1) : sysPattern;
    m_folder = folder.Str();
    std::string nativeFolder = qvpn::NativePath(folder);
    std::string nativeName = qvpn::Cp949ToUtf8(namePattern.Str());

    // A name without '*' or '?' is looked up with stat, which follows links, and gives at most one
    // entry.
    if (nativeName.find_first_of("*?") == std::string::npos) {
        std::string native = nativeFolder + nativeName;
        struct stat st;
        if (nativeName.empty() || stat(native.c_str(), &st) != 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        m_entries.push_back({nativeName, native});
        return TRUE;
    }
    // "*.*" becomes "*" so that names without a dot match too.
    if (nativeName == "*.*")
        nativeName = "*";
    DIR* dir = opendir(nativeFolder.empty() ? "." : nativeFolder.c_str());
    if (!dir) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
        return FALSE;
    }
    while (struct dirent* e = readdir(dir)) {
        // With flags 0 a leading dot is not special, so "*" also yields "." and ".."; IsDots lets
        // callers skip them.
        if (fnmatch(nativeName.c_str(), e->d_name, 0) == 0)
            m_entries.push_back({e->d_name, nativeFolder + e->d_name});
    }
    closedir(dir);
    std::sort(m_entries.begin(), m_entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    if (m_entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

BOOL CFileFind::FindNextFile() {
    if (m_next >= m_entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    m_current = static_cast<long>(m_next++);
    // With three matches, the calls return TRUE, TRUE, then FALSE with the third one current; a
    // fourth call returns FALSE with ERROR_NO_MORE_FILES and leaves the third current.
    return m_next < m_entries.size();
}

void CFileFind::Close() {
    m_entries.clear();
    m_folder.clear();
    m_next = 0;
    m_current = -1;
}

CString CFileFind::GetFileName() const {
    return m_current < 0 ? CString() : CString(qvpn::Utf8ToCp949(m_entries[m_current].name));
}

CString CFileFind::GetFilePath() const {
    return m_current < 0 ? CString() : CString(m_folder) + GetFileName();
}

ULONGLONG CFileFind::GetLength() const {
    struct stat st;
    if (m_current < 0 || stat(m_entries[m_current].native.c_str(), &st) != 0)
        return 0;
    return static_cast<ULONGLONG>(st.st_size);
}

BOOL CFileFind::GetLastWriteTime(CTime& time) const {
    struct stat st;
    if (m_current < 0 || stat(m_entries[m_current].native.c_str(), &st) != 0)
        return FALSE;
    time = CTime(static_cast<__time64_t>(st.st_mtime));
    return TRUE;
}

BOOL CFileFind::IsDirectory() const {
    struct stat st;
    // Links are followed, so a link to a folder counts as a directory.
    return m_current >= 0 && stat(m_entries[m_current].native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

BOOL CFileFind::IsDots() const {
    if (m_current < 0)
        return FALSE;
    const std::string& n = m_entries[m_current].name;
    return n == "." || n == "..";
}
