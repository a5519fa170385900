#pragma once
// The machine's package database, for one package: install a file with apt-get, purge, ask dpkg.
// Needs root; every change waits for the database's lock instead of failing at once.
#include "tests/packaging/Commands.h"

#include <string>
#include <vector>

namespace qvpn::test {

class PackageDatabase {
public:
    explicit PackageDatabase(std::string name) : m_name(std::move(name)) {}
    // dpkg's status of the package ("install ok installed"); empty when dpkg knows none.
    std::string Status() const;
    // The version dpkg has installed; empty when none is.
    std::string Version() const;
    // True when anything of the package is on the machine, its configuration left by a removal included.
    bool Present() const;
    CommandResult Install(const std::string& debPath) const;
    CommandResult Purge() const;
    // The paths the installed package owns (dpkg -L).
    std::vector<std::string> Files() const;
    // True when a package other than this one owns `path`.
    bool OwnedByAnother(const std::string& path) const;

private:
    std::string m_name;
};

} // namespace qvpn::test
