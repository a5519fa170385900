#pragma once
// Paths: the system writes them the Windows way ('\' between parts, CP949 bytes); the file
// API below turns them into Linux paths (UTF-8, '/').

#include "platform/base/String.h"
#include "platform/base/WinTypes.h"

#include <string>

namespace qvpn {

// The Linux path for a path in system form: CP949 → UTF-8, '\' → '/'.
std::string NativePath(LPCSTR path);
// The system form of a Linux path: UTF-8 → CP949, '/' → '\'.
CString SystemPath(const std::string& nativePath);
// The running program's file name without folder and extension ("Quorilan_Update").
CString GetProgramName();

} // namespace qvpn

// GetModuleFileNameA(NULL, ...): the running program's file path in system form. Returns the
// number of bytes copied without the NUL; a short buffer gets a cut path and error 122.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// GetCurrentDirectoryA: the working folder in system form, without a trailing separator.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);
