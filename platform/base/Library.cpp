/*
 * Puts dlopen, dlsym and dlclose behind the platform's library calls, with failures turned into
 * the last-error codes 126, 193, 127 and 6. A module is the raw dlopen handle cast to HMODULE.
 */
#include "platform/base/Library.h"

#include "platform/base/LastError.h"
#include "platform/base/Path.h"

#include <dlfcn.h>
#include <string>
#include <sys/stat.h>

HMODULE LoadLibraryA(LPCSTR path) {
    std::string native = qvpn::NativePath(path);
    // A bare name would search the system's folders; the callers always mean a file.
    if (native.find('/') == std::string::npos)
        native = "./" + native;
    // stat runs first so that a missing file gives 126. Any dlopen failure after that is reported
    // as 193, whatever its cause.
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOW resolves every symbol at load time, so an unresolved import fails here rather than
    // at its first call. RTLD_LOCAL keeps the exports out of symbol lookups made for libraries
    // loaded later.
    void* handle = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    return static_cast<HMODULE>(handle);
}

HMODULE qvpn::LoadLibraryFromHandle(int fd) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Loading through /proc/self/fd makes the loader open the very file behind `fd`, even if the
    // path now names a different file.
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    void* handle = dlopen(self.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    return static_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (!module || !name) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A symbol that resolves to a null address is reported as missing too.
    void* symbol = dlsym(static_cast<void*>(module), name);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    if (!module || dlclose(static_cast<void*>(module)) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
