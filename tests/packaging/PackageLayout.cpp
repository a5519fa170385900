/*
 * Describes what the install rules put under a prefix. ExpectedLayout maps each file and every
 * folder above it to an ls-style mode, and Programs maps the installed programs to their copies in
 * the build tree. BuildId and DebugFile locate the separate debug information for an ELF file
 * through its build id.
 */
#include "tests/packaging/PackageLayout.h"

#include <regex>

namespace qvpn::test {

std::map<std::string, std::string> ExpectedLayout() {
    std::map<std::string, std::string> files = {
        {"lib/quorilan-vpn/Quorilan VPN", "-rwxr-xr-x"},
        {"lib/quorilan-vpn/Quorilan_Update", "-rwxr-xr-x"},
        {"lib/quorilan-vpn/Quorilan VPN.ini", "-rw-r--r--"},
        {"lib/quorilan-vpn/Dawnrig_Update.ini", "-rw-r--r--"},
        {"lib/quorilan-vpn/package-version", "-rw-r--r--"},
        {"bin/quorilan-vpn", "-rwxr-xr-x"},
        {"share/applications/kr.quorilan.vpn.desktop", "-rw-r--r--"},
        {"share/metainfo/kr.quorilan.vpn.metainfo.xml", "-rw-r--r--"},
    };
    // One icon per size; for example, 48 gives
    // "share/icons/hicolor/48x48/apps/kr.quorilan.vpn.png".
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        std::string n = std::to_string(size);
        files["share/icons/hicolor/" + n + "x" + n + "/apps/kr.quorilan.vpn.png"] = "-rw-r--r--";
    }
    std::map<std::string, std::string> layout = files;
    // Each slash yields a folder ending in a slash: "bin/quorilan-vpn" adds "bin/". Folders shared
    // by several files, such as "lib/", land on the same map key.
    for (const auto& [path, mode] : files)
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            layout[path.substr(0, slash + 1)] = "drwxr-xr-x";
    return layout;
}

std::map<std::string, std::string> Programs() {
    std::map<std::string, std::string> programs = {
        {"lib/quorilan-vpn/Quorilan VPN", QVPN_CLIENT_PROGRAM},
        {"lib/quorilan-vpn/Quorilan_Update", QVPN_UPDATER_PROGRAM},
        {"bin/quorilan-vpn", QVPN_LAUNCHER_PROGRAM},
    };
    return programs;
}

std::string BuildId(const std::string& fileOutput) {
    std::smatch match;
    // Only a 40-digit lowercase hex id matches; anything else gives an empty string.
    return std::regex_search(fileOutput, match, std::regex("BuildID\\[sha1\\]=([0-9a-f]{40})"))
               ? match[1].str()
               : std::string();
}

std::string DebugFile(const std::string& prefix, const std::string& buildId) {
    // The first two hex digits name a folder and the rest the file: an id "ab12…" gives prefix +
    // "/lib/debug/.build-id/ab/12….debug".
    return prefix + "/lib/debug/.build-id/" + buildId.substr(0, 2) + "/" + buildId.substr(2) + ".debug";
}

} // namespace qvpn::test
