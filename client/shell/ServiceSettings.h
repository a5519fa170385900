#pragma once
// Where the service web server is: [SERVICE] Base URL in "Quorilan VPN.ini" beside the program
// ("http://host:port/"), else the default the program was built with.

#include "platform/base/String.h"

// The base URL, always ending in "/".
CString ServiceBaseUrl();
// The version text the start-up asks for: the base URL + "update/Update_Ver.txt".
CString UpdateVersionUrl();

namespace qvpn {

// Replaces the configured base URL for this process (tests that run the window in-process).
void OverrideServiceBaseUrl(LPCSTR url);

} // namespace qvpn
