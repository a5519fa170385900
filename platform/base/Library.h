#pragma once
// Loading shared libraries and finding their exports.

#include "platform/base/WinTypes.h"

typedef long (*FARPROC)();

// LoadLibraryA: loads a library by path in system form; null with 126 (missing) or 193 (not a library).
HMODULE LoadLibraryA(LPCSTR path);
// GetProcAddress: an export by name; null with 127 when there is none.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

namespace qvpn {

// Loads the library whose file is open as `fd`, so the bytes loaded are those that were checked.
HMODULE LoadLibraryFromHandle(int fd);

} // namespace qvpn
