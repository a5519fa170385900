/*
 * Wraps one open key under HKEY_CURRENT_USER at a fixed path. Open or Create gets the key and
 * passes it to Adopt, and the Read and Write methods then act on m_hKey. Open, Create and each
 * read or write store the registry status in m_lResult, and reads and writes also store the
 * value's type and byte size in m_dwType and m_dwSize.
 */
#include "client/settings/RegistryEx.h"

#include "platform/base/LastError.h"

#include <cstring>

namespace {

const char kKeyPath[] = "SOFTWARE\\Quorilan VPN";

} // namespace

// Until Open or Create succeeds, m_hKey is the HKEY_CURRENT_USER root itself, so reads and writes
// act on values directly under that root.
CRegistryEx::CRegistryEx() : m_hKey(HKEY_CURRENT_USER) {}

CRegistryEx::~CRegistryEx() {
    if (m_hKey) {
        RegCloseKey(m_hKey);
        m_hKey = nullptr;
    }
}

// A second Open or Create replaces the key in use; the one it held is closed first.
void CRegistryEx::Adopt(HKEY key) {
    // The root placeholder set by the constructor is not closed.
    if (m_hKey && m_hKey != HKEY_CURRENT_USER)
        RegCloseKey(m_hKey);
    m_hKey = key;
    m_dwType = m_dwSize = 0;
}

BOOL CRegistryEx::Open() {
    m_strKeyPath = kKeyPath;
    HKEY key = nullptr;
    m_lResult = RegOpenKeyExA(HKEY_CURRENT_USER, kKeyPath, 0, KEY_ALL_ACCESS, &key);
    if (m_lResult != ERROR_SUCCESS)
        return FALSE;
    Adopt(key);
    return TRUE;
}

BOOL CRegistryEx::Create() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    m_lResult = RegCreateKeyExA(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, &key, &disposition);
    if (m_lResult != ERROR_SUCCESS)
        return FALSE;
    Adopt(key);
    return TRUE;
}

BOOL CRegistryEx::ReadDword(LPCSTR name, DWORD* value) {
    DWORD data = 0;
    DWORD type = 0;
    DWORD size = sizeof data;
    // A value longer than four bytes makes the query fail. On any failure *value is left
    // untouched, so callers preset their default.
    m_lResult = RegQueryValueExA(m_hKey, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size);
    m_dwType = type;
    m_dwSize = size;
    if (m_lResult != ERROR_SUCCESS)
        return FALSE;
    if (value)
        *value = data;
    return TRUE;
}

BOOL CRegistryEx::ReadString(LPCSTR name, CString& value) {
    char buffer[1024];
    memset(buffer, 0, sizeof buffer);
    DWORD type = 0;
    // One byte is held back, so a 1023-byte value still has room for the terminator written below.
    DWORD size = sizeof buffer - 1;
    m_lResult = RegQueryValueExA(m_hKey, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    m_dwType = type;
    m_dwSize = size;
    if (m_lResult != ERROR_SUCCESS)
        return FALSE;
    buffer[size < sizeof buffer ? size : sizeof buffer - 1] = '\0'; // a value stored without its NUL
    value = buffer;
    return TRUE;
}

BOOL CRegistryEx::WriteDword(LPCSTR name, DWORD value) {
    m_dwType = REG_DWORD;
    m_dwSize = sizeof value;
    m_lResult =
        RegSetValueExA(m_hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    return m_lResult == ERROR_SUCCESS;
}

BOOL CRegistryEx::WriteString(LPCSTR name, LPCSTR value) {
    if (!value)
        value = "";
    // The count includes the NUL, so "abc" is stored as 4 bytes and a null value as 1 byte.
    DWORD size = static_cast<DWORD>(strlen(value) + 1);
    m_dwType = REG_SZ;
    m_dwSize = size;
    m_lResult = RegSetValueExA(m_hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), size);
    return m_lResult == ERROR_SUCCESS;
}
