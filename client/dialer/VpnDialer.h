#pragma once
// CVpnDialer: the client's one dial-up connection over the platform's dial-up service — the
// phonebook entry, the dial, hang-up, lookup by entry name, the connect time, and the Korean texts
// of the connection states.

#include "platform/base/String.h"
#include "platform/services/RasApi.h"

class CVpnDialer {
public:
    CVpnDialer();

    // Creates the PPTP-first VPN entry; 183 when it exists already (it is then left as it is),
    // otherwise the service's status for writing it. An empty phonebook is the default one.
    static DWORD CreateEntry(LPCSTR entryName, LPCSTR deviceType, LPCSTR deviceName, DWORD netProtocols,
                             DWORD framingProtocol, LPCSTR phoneNumber, LPCSTR phonebook);
    // Starts dialing; 0 when the service reports progress through `notifier` from now on, else the
    // service's code (87 for a text too long for its field, which is refused rather than cut).
    DWORD Dial(LPCSTR entryName, RASDIALFUNC1 notifier, LPCSTR phoneNumber, LPCSTR userName, LPCSTR password,
               LPCSTR domain, LPCSTR phonebook);
    // Hangs up the connection of the last Dial, else the entry's active connection; FALSE when
    // there is neither or the service refuses.
    BOOL HangUp(LPCSTR entryName);
    // The handle of the last active connection whose entry name matches without regard to case.
    static BOOL FindConnection(LPCSTR entryName, HRASCONN* handle);
    // TRUE while the statistics of the last Dial's connection can be read (the link is up).
    BOOL IsConnected();
    // 0 and the whole seconds connected, or -1 (seconds untouched) when the link is not up.
    int GetConnectSeconds(int& seconds);
    // The progress text of a connection state (RASCONNSTATE).
    static CString StateText(UINT state);

private:
    HRASCONN m_hRasConn;
    RASCONNSTATUSA m_connStatus;
};
