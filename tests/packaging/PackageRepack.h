#pragma once
// The next version of a built package without building again: the same files under a higher version,
// as a package manager sees an upgrade.
#include <string>

namespace qvpn::test {

// Unpacks `deb` into the folder `tree` (which must not exist), gives it `version` (control file, the
// program folder's package-version, the checksums) and builds `output` from it, owned by root.
bool RepackWithVersion(const std::string& deb, const std::string& version, const std::string& tree,
                       const std::string& output, std::string* error);

} // namespace qvpn::test
