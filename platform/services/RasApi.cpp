// The dial-up operations: the records' size fields and texts are checked here, the work is the
// current driver's.

#include "platform/services/RasApi.h"

#include "platform/base/LastError.h"
#include "platform/services/RasDriver.h"

#include <algorithm>
#include <cstring>

namespace {

// A text field of a record, which must end within its width.
bool FieldText(const char* field, size_t width, std::string& text) {
    // strnlen never looks past `width`, so a field with no NUL anywhere in its width gives length
    // == width and is refused instead of being read beyond the field.
    size_t length = strnlen(field, width);
    if (length == width)
        return false;
    text.assign(field, length);
    return true;
}

// Copies at most width - 1 bytes so the closing NUL always fits: with width 17 and a 20-byte text,
// 16 bytes are copied and field[16] gets the NUL.
void CopyText(char* field, size_t width, const std::string& text) {
    size_t n = text.size() < width ? text.size() : width - 1;
    memcpy(field, text.data(), n);
    field[n] = '\0';
}

// A null phonebook becomes the empty string, which the drivers take as the default phonebook.
std::string Phonebook(LPCSTR phonebook) {
    return phonebook ? std::string(phonebook) : std::string();
}

} // namespace

DWORD RasValidateEntryNameA(LPCSTR phonebook, LPCSTR entryName) {
    if (!entryName)
        return ERROR_INVALID_PARAMETER;
    return qvpn::CurrentRasDriver().ValidateEntryName(Phonebook(phonebook), entryName);
}

DWORD RasSetEntryPropertiesA(LPCSTR phonebook, LPCSTR entryName, const RASENTRYA* entry, DWORD entrySize,
                             const BYTE*, DWORD) {
    if (!entryName)
        return ERROR_INVALID_PARAMETER;
    // Both the caller's buffer size and the record's own size field must name this one layout
    // version; the device-info buffer and its size are ignored.
    if (!entry || entrySize < RASENTRYA_SIZE || entry->dwSize != RASENTRYA_SIZE)
        return ERROR_INVALID_SIZE;
    return qvpn::CurrentRasDriver().SetEntryProperties(Phonebook(phonebook), entryName, *entry);
}

DWORD RasGetEntryPropertiesA(LPCSTR phonebook, LPCSTR entryName, RASENTRYA* entry, LPDWORD entrySize, LPBYTE,
                             LPDWORD deviceInfoSize) {
    if (!entryName || !entrySize)
        return ERROR_INVALID_PARAMETER;
    // Device info is never returned, so its size is reported as zero before any other outcome is
    // decided.
    if (deviceInfoSize)
        *deviceInfoSize = 0;
    // With no record or too small a buffer, the caller learns the needed size through *entrySize
    // and can call again.
    if (!entry || *entrySize < RASENTRYA_SIZE) {
        *entrySize = RASENTRYA_SIZE;
        return ERROR_BUFFER_TOO_SMALL;
    }
    if (entry->dwSize != RASENTRYA_SIZE)
        return ERROR_INVALID_SIZE;
    // The driver fills a local record, and the caller's record is overwritten only on success, so
    // a failed read leaves it untouched.
    RASENTRYA read;
    DWORD rc = qvpn::CurrentRasDriver().GetEntryProperties(Phonebook(phonebook), entryName, read);
    if (rc == ERROR_SUCCESS)
        *entry = read;
    return rc;
}

DWORD RasDialA(const void*, LPCSTR phonebook, const RASDIALPARAMSA* params, DWORD notifierType,
               LPVOID notifier, HRASCONN* handle) {
    if (!params || !handle)
        return ERROR_INVALID_PARAMETER;
    if (params->dwSize != RASDIALPARAMSA_SIZE)
        return ERROR_INVALID_SIZE;
    // Only notifier type 1 (RASDIALFUNC1) is accepted, and a notifier is required because the dial
    // reports its progress only through it.
    if (notifierType != 1 || !notifier)
        return ERROR_INVALID_PARAMETER;
    qvpn::RasDialRequest request;
    request.phonebook = Phonebook(phonebook);
    request.notifier = reinterpret_cast<RASDIALFUNC1>(notifier);
    // Every text must end inside its field; one unterminated field fails the whole dial before the
    // driver sees it. The callback number, sub-entry and callback id are not passed on.
    if (!FieldText(params->szEntryName, sizeof params->szEntryName, request.entryName) ||
        !FieldText(params->szPhoneNumber, sizeof params->szPhoneNumber, request.phoneNumber) ||
        !FieldText(params->szUserName, sizeof params->szUserName, request.userName) ||
        !FieldText(params->szPassword, sizeof params->szPassword, request.password) ||
        !FieldText(params->szDomain, sizeof params->szDomain, request.domain))
        return ERROR_INVALID_PARAMETER;
    DWORD rc = qvpn::CurrentRasDriver().Dial(request, *handle);
    // The request's copy of the password is overwritten with NULs once the driver has returned.
    std::fill(request.password.begin(), request.password.end(), '\0');
    return rc;
}

DWORD RasHangUpA(HRASCONN handle) {
    if (!handle)
        return ERROR_INVALID_HANDLE;
    return qvpn::CurrentRasDriver().HangUp(handle);
}

DWORD RasEnumConnectionsA(RASCONNA* connections, LPDWORD byteCount, LPDWORD count) {
    if (!byteCount || !count)
        return ERROR_INVALID_PARAMETER;
    // Only the first record's size field is checked; a null array is allowed so the caller can ask
    // for the size first.
    if (connections && connections->dwSize != RASCONNA_SIZE)
        return ERROR_INVALID_SIZE;
    std::vector<qvpn::RasConnectionInfo> list;
    DWORD rc = qvpn::CurrentRasDriver().EnumConnections(list);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The bytes needed are one RASCONNA per connection: three connections need 3 *
    // sizeof(RASCONNA).
    DWORD needed = static_cast<DWORD>(list.size() * sizeof(RASCONNA));
    if (!connections || *byteCount < needed) {
        *byteCount = needed;
        *count = static_cast<DWORD>(list.size());
        // An empty list needs zero bytes, so it succeeds even with no buffer.
        return list.empty() ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_BUFFER_TOO_SMALL);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        RASCONNA& c = connections[i];
        // Each record is zeroed first, so the fields the driver does not supply (sub-entry, GUID,
        // flags, LUID) read as 0.
        memset(&c, 0, sizeof c);
        c.dwSize = RASCONNA_SIZE;
        c.hrasconn = list[i].handle;
        // Texts longer than their fields are cut to fit, keeping the NUL.
        CopyText(c.szEntryName, sizeof c.szEntryName, list[i].entryName);
        CopyText(c.szDeviceType, sizeof c.szDeviceType, list[i].deviceType);
        CopyText(c.szDeviceName, sizeof c.szDeviceName, list[i].deviceName);
        CopyText(c.szPhonebook, sizeof c.szPhonebook, list[i].phonebook);
    }
    *byteCount = needed;
    *count = static_cast<DWORD>(list.size());
    return ERROR_SUCCESS;
}

DWORD RasGetConnectionStatistics(HRASCONN handle, RAS_STATS* statistics) {
    if (!statistics)
        return ERROR_INVALID_PARAMETER;
    // The size field is checked before the handle, so a wrong record size reports 632 even when
    // the handle is null.
    if (statistics->dwSize != RAS_STATS_SIZE)
        return ERROR_INVALID_SIZE;
    if (!handle)
        return ERROR_INVALID_HANDLE;
    RAS_STATS read;
    DWORD rc = qvpn::CurrentRasDriver().GetStatistics(handle, read);
    if (rc == ERROR_SUCCESS)
        *statistics = read;
    return rc;
}
