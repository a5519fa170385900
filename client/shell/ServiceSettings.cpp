/*
 * Resolves the service base URL from three sources in order: a value set through
 * OverrideServiceBaseUrl, then the SERVICE "Base URL" entry of an ini file beside the executable,
 * then the build-time default. The result always ends in '/', and the update version URL is built
 * on it.
 */
#include "client/shell/ServiceSettings.h"

#include "platform/base/Path.h"
#include "platform/base/Profile.h"

#ifndef QVPN_SERVICE_BASE_URL
#error "the build sets QVPN_SERVICE_BASE_URL"
#endif

namespace {

CString& Override() {
    static CString url;
    return url;
}

CString IniPathBesideProgram() {
    char path[260] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    CString folder(path);
    int slash = folder.ReverseFind('\\');
    folder = slash < 0 ? CString() : folder.Left(slash);
    return folder + "\\Quorilan VPN.ini";
}

} // namespace

CString ServiceBaseUrl() {
    CString url = Override();
    if (url.IsEmpty()) {
        char value[1024] = {};
        GetPrivateProfileStringA("SERVICE", "Base URL", QVPN_SERVICE_BASE_URL, value, sizeof value,
                                 IniPathBesideProgram());
        url = value;
    }
    // An empty value becomes '/' alone.
    if (url.IsEmpty() || url[url.GetLength() - 1] != '/')
        url += "/";
    return url;
}

CString UpdateVersionUrl() {
    return ServiceBaseUrl() + "update/Update_Ver.txt";
}

namespace qvpn {

void OverrideServiceBaseUrl(LPCSTR url) {
    Override() = url ? url : "";
}

} // namespace qvpn
