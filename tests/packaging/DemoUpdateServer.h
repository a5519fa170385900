#pragma once
// An update server for an installed copy: nginx on a free loopback port serving a module set signed
// with the demo key of tools/demo, which only a test or demo build of the updater trusts.
#include "tests/support/NginxServer.h"

#include <string>

namespace qvpn::test {

class DemoUpdateServer {
public:
    // Serves `client` as the new client and a data file, both signed and dated `mtime`, listed in its
    // version file with the client marked to be started; false, with the reason in `error`.
    bool Start(const std::string& client, long long mtime, std::string* error);
    void Stop() { m_nginx.Stop(); }

    // An updater INI text with its update server replaced by this one, everything else kept.
    std::string PointAt(const std::string& ini) const;
    // The served files, and the paths the updater puts them at below its folder.
    std::string ClientPath() const { return m_www + "/update/Quorilan VPN"; }
    std::string DataPath() const { return m_www + "/update/addon.dat"; }
    static constexpr const char* kClientName = "Quorilan VPN";
    static constexpr const char* kDataName = "modules/addon.dat";

private:
    NginxServer m_nginx;
    std::string m_www;
};

} // namespace qvpn::test
