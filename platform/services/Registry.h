#pragma once
// The registry operations the client calls, over the per-user RegistryStore. Results are the
// registry's status codes: 0 success, 2 for a missing key or value, 234 for a short buffer.

#include "platform/base/WinTypes.h"

typedef DWORD REGSAM;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))

enum : DWORD {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

enum : DWORD {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_READ = 0x20019,
    KEY_WRITE = 0x20006,
    KEY_ALL_ACCESS = 0xF003F,
    REG_OPTION_NON_VOLATILE = 0,
    REG_CREATED_NEW_KEY = 1,
    REG_OPENED_EXISTING_KEY = 2,
};

// RegOpenKeyExA: opens an existing key below `root` (HKEY_CURRENT_USER or an open key).
LONG RegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);
// RegCreateKeyExA: opens the key, creating it (and the keys above it) when missing.
LONG RegCreateKeyExA(HKEY root, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                     void* securityAttributes, HKEY* result, LPDWORD disposition);
// RegQueryValueExA: copies a value into `data` (*size bytes at most). A short buffer gives 234 and
// the size needed in *size; a null `data` only reports type and size.
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
// RegSetValueExA: stores `size` bytes of `data` under `name` with `type`.
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// RegDeleteValueA: removes a value.
LONG RegDeleteValueA(HKEY key, LPCSTR name);
// RegCloseKey: releases a key opened by the calls above; the root is not closed.
LONG RegCloseKey(HKEY key);
