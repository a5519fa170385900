#pragma once
// The dial-up networking operations the client calls (RAS on Windows), with the platform's records,
// state numbers and status codes. Each call goes to the driver chosen in RasDriverChoice.cpp: the
// simulated service when it is configured, otherwise NetworkManager when it answers on the system
// bus, otherwise a driver that answers every call with 711.
//
// A record's size field names its layout version and must hold the value given below; the layouts
// are the platform's own, except that handles take the width of a pointer here.

#include "platform/base/LastError.h"
#include "platform/base/WinTypes.h"

typedef struct HRASCONN__* HRASCONN;

#define RAS_MaxEntryName 256
#define RAS_MaxDeviceType 16
#define RAS_MaxDeviceName 128
#define RAS_MaxPhoneNumber 128
#define RAS_MaxCallbackNumber RAS_MaxPhoneNumber
#define RAS_MaxAreaCode 10
#define RAS_MaxPadType 32
#define RAS_MaxX25Address 200
#define RAS_MaxFacilities 200
#define RAS_MaxUserData 200
#define RAS_MaxDnsSuffix 256
#define UNLEN 256
#define PWLEN 256
#define DNLEN 15

// The size-field values of the record versions the client uses.
enum : DWORD {
    RASENTRYA_SIZE = 2884,
    RASDIALPARAMSA_SIZE = 1060,
    RASCONNA_SIZE = 704,
    RASCONNSTATUSA_SIZE = 288,
    RAS_STATS_SIZE = 60,
};

enum RASCONNSTATE : DWORD {
    RASCS_OpenPort = 0,
    RASCS_PortOpened,
    RASCS_ConnectDevice,
    RASCS_DeviceConnected,
    RASCS_AllDevicesConnected,
    RASCS_Authenticate,
    RASCS_AuthNotify,
    RASCS_AuthRetry,
    RASCS_AuthCallback,
    RASCS_AuthChangePassword,
    RASCS_AuthProject,
    RASCS_AuthLinkSpeed,
    RASCS_AuthAck,
    RASCS_ReAuthenticate,
    RASCS_Authenticated,
    RASCS_PrepareForCallback,
    RASCS_WaitForModemReset,
    RASCS_WaitForCallback,
    RASCS_Projected,
    RASCS_Interactive = 0x1000,
    RASCS_Connected = 0x2000,
    RASCS_Disconnected = 0x2001,
};

#define RASCS_DONE 0x2000

enum : DWORD {
    RASEO_RemoteDefaultGateway = 0x00000010,
    RASEO_ModemLights = 0x00000100,
    RASEO_RequireEncryptedPw = 0x00000400,
    RASEO_Custom = 0x00100000,
    RASEO_PreviewUserPw = 0x01000000,
    RASEO_PreviewDomain = 0x02000000,
    RASEO_ShowDialingProgress = 0x04000000,
    RASEO_RequireCHAP = 0x08000000,
    RASEO2_DontNegotiateMultilink = 0x00000004,
    RASNP_Ip = 0x00000004,
    RASFP_Ppp = 0x00000001,
    RASET_Vpn = 2,
    ET_Optional = 3,
    VS_PptpFirst = 2,
};

#define RASDT_Vpn "vpn"

// Status codes of the service (the platform's numbers).
constexpr DWORD ERROR_BUFFER_TOO_SMALL = 603;
constexpr DWORD ERROR_WRONG_INFO_SPECIFIED = 604;
constexpr DWORD ERROR_CANNOT_OPEN_PHONEBOOK = 621;
constexpr DWORD ERROR_CANNOT_FIND_PHONEBOOK_ENTRY = 623;
constexpr DWORD ERROR_CANNOT_WRITE_PHONEBOOK = 624;
constexpr DWORD ERROR_CORRUPT_PHONEBOOK = 625;
constexpr DWORD ERROR_REMOTE_DISCONNECTION = 629;
constexpr DWORD ERROR_USER_DISCONNECTION = 631;
constexpr DWORD ERROR_INVALID_SIZE = 632;
constexpr DWORD ERROR_NO_CONNECTION = 668;
constexpr DWORD ERROR_LINE_BUSY = 676;
constexpr DWORD ERROR_NO_ANSWER = 678;
constexpr DWORD ERROR_AUTHENTICATION_FAILURE = 691;
constexpr DWORD ERROR_RASMAN_CANNOT_INITIALIZE = 711;
constexpr DWORD ERROR_PPP_TIMEOUT = 718;
constexpr DWORD ERROR_NO_REMOTE_ENCRYPTION = 742;
constexpr DWORD ERROR_AUTOMATIC_VPN_FAILED = 800;
constexpr DWORD ERROR_VPN_TIMEOUT = 809;

struct RASIPADDR {
    BYTE a, b, c, d;
};

struct RAS_GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};

struct RAS_LUID {
    DWORD LowPart;
    LONG HighPart;
};

// The phonebook entry, in the version that ends with the redial count and pause.
struct RASENTRYA {
    DWORD dwSize;
    DWORD dwfOptions;
    DWORD dwCountryID;
    DWORD dwCountryCode;
    CHAR szAreaCode[RAS_MaxAreaCode + 1];
    CHAR szLocalPhoneNumber[RAS_MaxPhoneNumber + 1];
    DWORD dwAlternateOffset;
    RASIPADDR ipaddr;
    RASIPADDR ipaddrDns;
    RASIPADDR ipaddrDnsAlt;
    RASIPADDR ipaddrWins;
    RASIPADDR ipaddrWinsAlt;
    DWORD dwFrameSize;
    DWORD dwfNetProtocols;
    DWORD dwFramingProtocol;
    CHAR szScript[MAX_PATH];
    CHAR szAutodialDll[MAX_PATH];
    CHAR szAutodialFunc[MAX_PATH];
    CHAR szDeviceType[RAS_MaxDeviceType + 1];
    CHAR szDeviceName[RAS_MaxDeviceName + 1];
    CHAR szX25PadType[RAS_MaxPadType + 1];
    CHAR szX25Address[RAS_MaxX25Address + 1];
    CHAR szX25Facilities[RAS_MaxFacilities + 1];
    CHAR szX25UserData[RAS_MaxUserData + 1];
    DWORD dwChannels;
    DWORD dwReserved1;
    DWORD dwReserved2;
    DWORD dwSubEntries;
    DWORD dwDialMode;
    DWORD dwDialExtraPercent;
    DWORD dwDialExtraSampleSeconds;
    DWORD dwHangUpExtraPercent;
    DWORD dwHangUpExtraSampleSeconds;
    DWORD dwIdleDisconnectSeconds;
    DWORD dwType;
    DWORD dwEncryptionType;
    DWORD dwCustomAuthKey;
    RAS_GUID guidId;
    CHAR szCustomDialDll[MAX_PATH];
    DWORD dwVpnStrategy;
    DWORD dwfOptions2;
    DWORD dwfOptions3;
    CHAR szDnsSuffix[RAS_MaxDnsSuffix];
    DWORD dwTcpWindowSize;
    CHAR szPrerequisitePbk[MAX_PATH];
    CHAR szPrerequisiteEntry[RAS_MaxEntryName + 1];
    DWORD dwRedialCount;
    DWORD dwRedialPause;
};
static_assert(sizeof(RASENTRYA) == RASENTRYA_SIZE);

struct RASDIALPARAMSA {
    DWORD dwSize;
    CHAR szEntryName[RAS_MaxEntryName + 1];
    CHAR szPhoneNumber[RAS_MaxPhoneNumber + 1];
    CHAR szCallbackNumber[RAS_MaxCallbackNumber + 1];
    CHAR szUserName[UNLEN + 1];
    CHAR szPassword[PWLEN + 1];
    CHAR szDomain[DNLEN + 1];
    DWORD dwSubEntry;
    ULONG_PTR dwCallbackId;
};

struct RASCONNA {
    DWORD dwSize;
    HRASCONN hrasconn;
    CHAR szEntryName[RAS_MaxEntryName + 1];
    CHAR szDeviceType[RAS_MaxDeviceType + 1];
    CHAR szDeviceName[RAS_MaxDeviceName + 1];
    CHAR szPhonebook[MAX_PATH];
    DWORD dwSubEntry;
    RAS_GUID guidEntry;
    DWORD dwFlags;
    RAS_LUID luid;
};

struct RASTUNNELENDPOINT {
    DWORD dwType;
    BYTE addr[16];
};

struct RASCONNSTATUSA {
    DWORD dwSize;
    RASCONNSTATE rasconnstate;
    DWORD dwError;
    CHAR szDeviceType[RAS_MaxDeviceType + 1];
    CHAR szDeviceName[RAS_MaxDeviceName + 1];
    CHAR szPhoneNumber[RAS_MaxPhoneNumber + 1];
};
static_assert(sizeof(RASCONNSTATUSA) == RASCONNSTATUSA_SIZE);

struct RAS_STATS {
    DWORD dwSize;
    DWORD dwBytesXmited;
    DWORD dwBytesRcved;
    DWORD dwFramesXmited;
    DWORD dwFramesRcved;
    DWORD dwCrcErr;
    DWORD dwTimeoutErr;
    DWORD dwAlignmentErr;
    DWORD dwHardwareOverrunErr;
    DWORD dwFramingErr;
    DWORD dwBufferOverrunErr;
    DWORD dwCompressionRatioIn;
    DWORD dwCompressionRatioOut;
    DWORD dwBps;
    DWORD dwConnectDuration; // milliseconds
};
static_assert(sizeof(RAS_STATS) == RAS_STATS_SIZE);

// The notifier of notifier type 1: handle, message number, state, error code, extended error code.
typedef void (*RASDIALFUNC1)(HRASCONN, UINT, RASCONNSTATE, DWORD, DWORD);
#define WM_RASDIALEVENT 0xCCCD

// RasValidateEntryNameA: 0 when `entryName` may name a new entry, 183 when the phonebook holds it
// already, 123 for a name that cannot be an entry's. A null phonebook is the default one.
DWORD RasValidateEntryNameA(LPCSTR phonebook, LPCSTR entryName);
// RasSetEntryPropertiesA: writes the entry (creating it or replacing its properties).
DWORD RasSetEntryPropertiesA(LPCSTR phonebook, LPCSTR entryName, const RASENTRYA* entry, DWORD entrySize,
                             const BYTE* deviceInfo, DWORD deviceInfoSize);
// RasGetEntryPropertiesA: reads an entry's properties; 623 when there is none of that name.
DWORD RasGetEntryPropertiesA(LPCSTR phonebook, LPCSTR entryName, RASENTRYA* entry, LPDWORD entrySize,
                             LPBYTE deviceInfo, LPDWORD deviceInfoSize);
// RasDialA: starts dialing and returns at once. On 0 the service reports every change of state to
// `notifier` (type 1) on a thread of its own and *handle holds the connection; otherwise the code
// says why nothing was started.
DWORD RasDialA(const void* extensions, LPCSTR phonebook, const RASDIALPARAMSA* params, DWORD notifierType,
               LPVOID notifier, HRASCONN* handle);
// RasHangUpA: ends the connection or the dial in progress; no notification follows once it returns.
// 6 for a handle the service does not know (any more).
DWORD RasHangUpA(HRASCONN handle);
// RasEnumConnectionsA: the active connections (dialing or up), oldest first. With *byteCount too
// small for all of them: 603, the bytes needed in *byteCount and their number in *count.
DWORD RasEnumConnectionsA(RASCONNA* connections, LPDWORD byteCount, LPDWORD count);
// RasGetConnectionStatistics: 0 and the statistics only while the link is up.
DWORD RasGetConnectionStatistics(HRASCONN handle, RAS_STATS* statistics);
// RasGetErrorStringA: the service's text for a code, in CP949; unknown codes get a generic text
// with the number. 122 when `size` cannot hold it.
DWORD RasGetErrorStringA(UINT code, LPSTR buffer, DWORD size);
