#pragma once
// CRegistryEx: the client's per-user settings, the fixed key "SOFTWARE\Quorilan VPN" below
// HKEY_CURRENT_USER. Construct on the stack, Open (or Create), read or write, let it go.

#include "platform/base/String.h"
#include "platform/services/Registry.h"

class CRegistryEx {
public:
    CRegistryEx();
    virtual ~CRegistryEx();
    CRegistryEx(const CRegistryEx&) = delete;
    CRegistryEx& operator=(const CRegistryEx&) = delete;

    // Each returns true exactly when the registry call succeeded; m_lResult holds its status.
    BOOL Open();
    BOOL Create();
    BOOL ReadDword(LPCSTR name, DWORD* value);
    // At most 1023 bytes; a longer value gives false with status 234.
    BOOL ReadString(LPCSTR name, CString& value);
    BOOL WriteDword(LPCSTR name, DWORD value);
    BOOL WriteString(LPCSTR name, LPCSTR value);

    LONG m_lResult = 0;
    DWORD m_dwType = 0;
    DWORD m_dwSize = 0;
    HKEY m_hKey = nullptr;
    CString m_strKeyPath;

private:
    void Adopt(HKEY key);
};
