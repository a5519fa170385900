/*
 * Converts between system-form paths (CP949 with '\') and Linux paths (UTF-8 with '/'), and builds
 * the platform's path queries on that conversion. The program's own file comes from /proc/self/exe
 * and the working folder from getcwd; each is turned into system form before it is copied to the
 * caller.
 */
#include "platform/base/Path.h"

#include "platform/base/CodePage.h"
#include "platform/base/LastError.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace qvpn {

std::string NativePath(LPCSTR path) {
    if (!path)
        return std::string();
    // After conversion, every multi-byte character uses only bytes of 0x80 and above, so each
    // remaining '\' byte is a real separator.
    std::string native = Cp949ToUtf8(path);
    for (char& c : native) {
        if (c == '\\')
            c = '/';
    }
    return native;
}

CString SystemPath(const std::string& nativePath) {
    CString path(Utf8ToCp949(nativePath));
    path.Replace('/', '\\');
    return path;
}

namespace {

std::string SelfExe() {
    char buf[PATH_MAX + 1];
    // readlink writes no NUL, so the returned length bounds the string; on failure errno is left
    // for the caller.
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n < 0)
        return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

DWORD CopyOut(const CString& text, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    DWORD length = static_cast<DWORD>(text.GetLength());
    // Example: a 4-byte path with size 4 copies 3 bytes and a NUL, returns 4 and sets error 122.
    // With size 5, all 5 bytes fit and 4 is returned.
    if (length >= size) {
        memcpy(buffer, text.GetString(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    memcpy(buffer, text.GetString(), length + 1);
    SetLastError(ERROR_SUCCESS);
    return length;
}

} // namespace

CString GetProgramName() {
    std::string exe = SelfExe();
    size_t slash = exe.rfind('/');
    std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
    size_t dot = name.rfind('.');
    // A dot at position 0 is kept, so ".cfg" stays whole, while "a.b.c" becomes "a.b".
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return CString(Utf8ToCp949(name));
}

} // namespace qvpn

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
    std::string exe = qvpn::SelfExe();
    if (exe.empty()) {
        SetLastErrorFromErrno(errno);
        return 0;
    }
    return qvpn::CopyOut(qvpn::SystemPath(exe), buffer, size);
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    char cwd[PATH_MAX + 1];
    if (!getcwd(cwd, sizeof cwd)) {
        SetLastErrorFromErrno(errno);
        return 0;
    }
    CString path = qvpn::SystemPath(cwd);
    // Unlike CopyOut, a short buffer gets nothing written and no last error is set. Example: a
    // 10-byte path with size 10 returns 11.
    if (!buffer || static_cast<DWORD>(path.GetLength()) >= size)
        return static_cast<DWORD>(path.GetLength()) + 1; // the size needed, as the platform does
    memcpy(buffer, path.GetString(), static_cast<size_t>(path.GetLength()) + 1);
    return static_cast<DWORD>(path.GetLength());
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    if (chdir(qvpn::NativePath(path).c_str()) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}
