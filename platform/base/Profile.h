#pragma once
// Reading INI files the way the platform's profile functions do: section and key names match
// without regard to case, values lose their blanks and one pair of enclosing quotes. The file is
// UTF-8 on Linux (a file that is not valid UTF-8 is taken as CP949); values come back in CP949.

#include "platform/base/WinTypes.h"

// GetPrivateProfileStringA: the value of [section] key, else `defaultValue`, copied into `buffer`
// (at most size - 1 bytes and a NUL). Returns the number of bytes copied without the NUL.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);
// GetPrivateProfileIntA: the leading decimal number of the value (0 when it has none), else
// `defaultValue` when the key is missing.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
