/*
 * Wraps the platform dial-up API for one VPN connection. Every text argument is copied into a
 * fixed record field through Fill, which refuses text that would not fit. CreateEntry writes the
 * phonebook entry, and Dial starts an asynchronous dial and stores its handle in m_hRasConn.
 * HangUp, IsConnected and GetConnectSeconds then use that handle. HangUp falls back to
 * FindConnection, which looks up an active connection by entry name when this object holds no
 * handle.
 */
#include "client/dialer/VpnDialer.h"

#include "platform/base/LastError.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Copies `text` into a record field of `width` bytes; false when it does not fit with its NUL.
bool Fill(char* field, size_t width, LPCSTR text) {
    // A null text counts as empty. Example: a field of width 10 takes at most 9 characters.
    size_t length = text ? strlen(text) : 0;
    if (length >= width)
        return false;
    if (length)
        memcpy(field, text, length);
    field[length] = '\0';
    return true;
}

LPCSTR PhonebookOrNone(LPCSTR phonebook) {
    // Both null and "" become null, which the API reads as the default phonebook.
    return (phonebook && *phonebook) ? phonebook : nullptr;
}

// Clears the dial parameters (they hold the password) however Dial leaves.
struct DialParams : RASDIALPARAMSA {
    DialParams() {
        memset(static_cast<RASDIALPARAMSA*>(this), 0, sizeof(RASDIALPARAMSA));
        dwSize = RASDIALPARAMSA_SIZE;
    }
    ~DialParams() {
        // The wipe is written through volatile, so the compiler cannot drop it as a store that is
        // never read.
        volatile char* p = reinterpret_cast<volatile char*>(static_cast<RASDIALPARAMSA*>(this));
        for (size_t i = 0; i < sizeof(RASDIALPARAMSA); ++i)
            p[i] = 0;
    }
};

} // namespace

CVpnDialer::CVpnDialer() : m_hRasConn(nullptr) {
    memset(&m_connStatus, 0, sizeof m_connStatus);
    m_connStatus.dwSize = RASCONNSTATUSA_SIZE;
}

DWORD CVpnDialer::CreateEntry(LPCSTR entryName, LPCSTR deviceType, LPCSTR deviceName, DWORD netProtocols,
                              DWORD framingProtocol, LPCSTR phoneNumber, LPCSTR phonebook) {
    LPCSTR book = PhonebookOrNone(phonebook);
    // Any other result of the name check, including an invalid name, falls through to
    // RasSetEntryPropertiesA, which reports it.
    if (RasValidateEntryNameA(book, entryName) == ERROR_ALREADY_EXISTS)
        return ERROR_ALREADY_EXISTS;

    RASENTRYA entry;
    memset(&entry, 0, sizeof entry);
    entry.dwSize = RASENTRYA_SIZE;
    entry.dwfOptions = RASEO_RemoteDefaultGateway | RASEO_ModemLights | RASEO_RequireEncryptedPw |
                       RASEO_Custom | RASEO_PreviewUserPw | RASEO_PreviewDomain | RASEO_ShowDialingProgress |
                       RASEO_RequireCHAP;
    // If any text is too long, nothing is written.
    if (!Fill(entry.szLocalPhoneNumber, sizeof entry.szLocalPhoneNumber, phoneNumber) ||
        !Fill(entry.szDeviceType, sizeof entry.szDeviceType, deviceType) ||
        !Fill(entry.szDeviceName, sizeof entry.szDeviceName, deviceName))
        return ERROR_INVALID_PARAMETER;
    entry.dwfNetProtocols = netProtocols;
    entry.dwFramingProtocol = framingProtocol;
    entry.dwType = RASET_Vpn;
    entry.dwEncryptionType = ET_Optional;
    entry.dwVpnStrategy = VS_PptpFirst;
    entry.dwfOptions2 = RASEO2_DontNegotiateMultilink;
    entry.dwRedialCount = 3;
    entry.dwRedialPause = 60;
    return RasSetEntryPropertiesA(book, entryName, &entry, sizeof entry, nullptr, 0);
}

DWORD CVpnDialer::Dial(LPCSTR entryName, RASDIALFUNC1 notifier, LPCSTR phoneNumber, LPCSTR userName,
                       LPCSTR password, LPCSTR domain, LPCSTR phonebook) {
    // RasDialA expects a null handle on entry.
    m_hRasConn = nullptr;
    DialParams params;
    if (!Fill(params.szEntryName, sizeof params.szEntryName, entryName) ||
        !Fill(params.szPhoneNumber, sizeof params.szPhoneNumber, phoneNumber) ||
        !Fill(params.szUserName, sizeof params.szUserName, userName) ||
        !Fill(params.szPassword, sizeof params.szPassword, password) ||
        !Fill(params.szDomain, sizeof params.szDomain, domain))
        return ERROR_INVALID_PARAMETER;
    // Passing 1 as the notifier type tells the API that `notifier` is a RASDIALFUNC1. With a
    // notifier, the call returns at once and progress arrives through callbacks.
    return RasDialA(nullptr, PhonebookOrNone(phonebook), &params, 1, reinterpret_cast<LPVOID>(notifier),
                    &m_hRasConn);
}

BOOL CVpnDialer::HangUp(LPCSTR entryName) {
    HRASCONN handle = m_hRasConn;
    if (!handle && !FindConnection(entryName, &handle))
        return FALSE;
    return RasHangUpA(handle) == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CVpnDialer::FindConnection(LPCSTR entryName, HRASCONN* handle) {
    RASCONNA probe;
    memset(&probe, 0, sizeof probe);
    probe.dwSize = RASCONNA_SIZE;
    DWORD bytes = 0;
    DWORD count = 0;
    // Passing zero bytes asks only for the size. The call reports the needed byte count in `bytes`
    // and the number of connections in `count`.
    DWORD rc = RasEnumConnectionsA(&probe, &bytes, &count);
    // Connections may come and go between the two calls: a list that grew is asked for again.
    for (int attempt = 0; attempt < 3 && count != 0 && (rc == ERROR_SUCCESS || rc == ERROR_BUFFER_TOO_SMALL);
         ++attempt) {
        // nothrow new makes running out of memory a FALSE result rather than an exception.
        std::unique_ptr<RASCONNA[]> records(new (std::nothrow) RASCONNA[count]);
        if (!records)
            return FALSE;
        memset(records.get(), 0, sizeof(RASCONNA) * count);
        // The API reads the record size only from the first element.
        records[0].dwSize = RASCONNA_SIZE;
        DWORD listed = 0;
        rc = RasEnumConnectionsA(records.get(), &bytes, &listed);
        if (rc == ERROR_BUFFER_TOO_SMALL) {
            count = listed;
            continue;
        }
        if (rc != ERROR_SUCCESS)
            return FALSE;
        BOOL found = FALSE;
        CString wanted(entryName);
        // Every record is checked, so with several matches the last one's handle is returned.
        for (DWORD i = 0; i < listed && i < count; ++i) {
            if (wanted.CompareNoCase(records[i].szEntryName) == 0) {
                *handle = records[i].hrasconn;
                found = TRUE;
            }
        }
        return found;
    }
    return FALSE;
}

BOOL CVpnDialer::IsConnected() {
    RAS_STATS statistics;
    memset(&statistics, 0, sizeof statistics);
    statistics.dwSize = RAS_STATS_SIZE;
    // With no handle from Dial, or a link that is down, the call fails and the result is FALSE.
    return RasGetConnectionStatistics(m_hRasConn, &statistics) == ERROR_SUCCESS ? TRUE : FALSE;
}

int CVpnDialer::GetConnectSeconds(int& seconds) {
    RAS_STATS statistics;
    memset(&statistics, 0, sizeof statistics);
    statistics.dwSize = RAS_STATS_SIZE;
    if (RasGetConnectionStatistics(m_hRasConn, &statistics) != ERROR_SUCCESS)
        return -1;
    // The duration comes in milliseconds and is cut to whole seconds: 61500 becomes 61.
    seconds = static_cast<int>(statistics.dwConnectDuration / 1000);
    return 0;
}

CString CVpnDialer::StateText(UINT state) {
    static const char* const kUtf8[] = {
        "통신포트 여는중...",
        "통신포트 열었습니다 연결중 입니다",
        "디바이스에 연결중",
        "디바이스에 연결되었습니다",
        "모든 디바이스의 연결 완료",
        "사용자명과 암호 확인중",
        "인증내용 확인",
        "새로운 사용자 확인자료 요청",
        "인증 Callback ",
        "암호변경",
        "네트워크에 등록중...",
        "접속속도 산정중",
        "확인요청 확정",
        "재확인시작",
        "인증완료",
        "Callback 준비",
        "모뎀초기화 대기중",
        "Callback 대기",
        "수행된 정보정상",
    };
    // The UTF-8 table is converted once, on the first call, into one text per state from 0 through
    // RASCS_Projected, in enum order.
    static const std::vector<CString> kTexts = [] {
        std::vector<CString> texts;
        for (const char* text : kUtf8)
            texts.push_back(CString::FromUtf8(text));
        return texts;
    }();
    // Connected and Disconnected are checked first, because their values lie beyond the table.
    // Paused and any other states get "(ERROR)".
    if (state == RASCS_Connected)
        return KSTR("접속되었습니다.");
    if (state == RASCS_Disconnected)
        return KSTR("접속해제");
    if (state <= RASCS_Projected)
        return kTexts[state];
    return CString("(ERROR)");
}
