/*
 * Builds a temporary web root holding a client file, a data file and a version file listing both,
 * signs the two files with the demo key, and serves the root through nginx. PointAt then rewrites
 * an updater INI to fetch from that server, so Start must succeed first for the port to be known.
 */
#include "tests/packaging/DemoUpdateServer.h"

#include "platform/services/CodeSignature.h"
#include "tests/packaging/Commands.h"
#include "tests/support/DemoKey.h"
#include "tests/support/TestFiles.h"

#include <fstream>

namespace qvpn::test {

bool DemoUpdateServer::Start(const std::string& client, long long mtime, std::string* error) {
    CCodeSignature::Key key;
    // `error` is written without a null check, so callers must pass one.
    if (!ReadDemoKey(&key)) {
        *error = "no demo key at " QVPN_DEMO_KEY;
        return false;
    }
    m_www = MakeTempDir("www");
    WriteFileAt(ClientPath(), client, mtime);
    WriteFileAt(DataPath(), "a data file the updater adds\n", mtime);
    for (const std::string& path : {ClientPath(), DataPath()}) {
        if (!CCodeSignature::SignFile(path, key, error))
            return false;
        // The time is set after signing, so both files end up dated `mtime` whatever signing did
        // to them.
        SetFileTime(path, mtime);
    }
    // Each entry pairs a name below the updater's folder with the served path; the "E" on the
    // client line is what marks it to be started.
    WriteFileAt(m_www + "/update/Ver.txt",
                "; a new client, started when done, and a data file\n"
                "Quorilan VPN|update/Quorilan VPN|E\n"
                "modules\\addon.dat|update/addon.dat\n",
                mtime);
    return m_nginx.Start(m_www, error);
}

std::string DemoUpdateServer::PointAt(const std::string& ini) const {
    const std::pair<std::string, std::string> keys[] = {{"Remote Address=", "127.0.0.1"},
                                                        {"Protocol=", "HTTP"},
                                                        {"Remote Port=", std::to_string(m_nginx.Port())},
                                                        {"Remote Version File=", "update/Ver.txt"}};
    std::string text;
    for (std::string line : Lines(ini)) {
        for (const auto& [key, value] : keys)
            if (line.rfind(key, 0) == 0)
                line = key + value;
        // Every line gets a line break, the last one included.
        text += line + "\n";
    }
    return text;
}

} // namespace qvpn::test
