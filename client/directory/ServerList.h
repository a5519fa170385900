#pragma once
// _SERVER_LIST: one VPN server of the downloaded list, its name as shown and the address dialed.

#include "platform/base/String.h"

struct _SERVER_LIST {
    CString strName; // CP949, shown in the server combo box
    CString strAddr; // host name or IP address
};
