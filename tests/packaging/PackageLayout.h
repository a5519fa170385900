#pragma once
// What the install rules put under a prefix, as the package and `cmake --install` must both have it.
#include <map>
#include <string>

namespace qvpn::test {

// Path relative to the prefix ("lib/quorilan-vpn/Quorilan VPN", folders with a final slash) -> mode as
// ls shows it, the folders on the way included; the debug information is not part of it.
std::map<std::string, std::string> ExpectedLayout();
// The programs, relative to the prefix -> the build tree's own copy.
std::map<std::string, std::string> Programs();
// The build id in what `file` says of an ELF file; empty when it names none.
std::string BuildId(const std::string& fileOutput);
// Where a prefix keeps the debug information of a build id.
std::string DebugFile(const std::string& prefix, const std::string& buildId);

} // namespace qvpn::test
