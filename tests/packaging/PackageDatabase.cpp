/*
 * Queries and changes dpkg's record of the one package named m_name: dpkg-query for its status,
 * version, files and for who owns a path, apt-get to install a .deb or purge it. Queries return
 * empty or false when dpkg-query fails; install and purge return the whole result so a test can
 * show the output.
 */
#include "tests/packaging/PackageDatabase.h"

#include "tests/packaging/DebianPackage.h"

namespace qvpn::test {

namespace {

// The environment apt-get runs with, so that no configuration prompt waits for an answer.
const std::vector<std::pair<std::string, std::string>> kNonInteractive = {
    {"DEBIAN_FRONTEND", "noninteractive"}};
// apt-get and dpkg wait this long for another package run to let go of the database.
const char* kLockWait = "DPkg::Lock::Timeout=300";

} // namespace

std::string PackageDatabase::Status() const {
    CommandResult query = RunCommand({"dpkg-query", "--show", "--showformat=${Status}", m_name});
    // The raw status text, such as "install ok installed"; empty when dpkg-query fails, as for a
    // name it has never seen.
    return query.exitCode == 0 ? query.output : std::string();
}

std::string PackageDatabase::Version() const {
    CommandResult query = RunCommand({"dpkg-query", "--show", "--showformat=${Version}", m_name});
    return query.exitCode == 0 ? query.output : std::string();
}

bool PackageDatabase::Present() const {
    std::string status = Status();
    // A package dpkg still records but no longer has installed shows "not-installed" and counts as
    // absent, as an unknown one does.
    return !status.empty() && status.find("not-installed") == std::string::npos;
}

CommandResult PackageDatabase::Install(const std::string& debPath) const {
    // The recommended packages are the user's choice; the test checks they are named.
    return RunCommand({"apt-get", "install", "--yes", "--no-install-recommends", "-o", kLockWait, debPath},
                      kNonInteractive, 600000);
}

CommandResult PackageDatabase::Purge() const {
    // --purge removes configuration files as well.
    return RunCommand({"apt-get", "remove", "--purge", "--yes", "-o", kLockWait, m_name}, kNonInteractive,
                      600000);
}

std::vector<std::string> PackageDatabase::Files() const {
    CommandResult list = RunCommand({"dpkg-query", "--listfiles", m_name});
    std::vector<std::string> files;
    if (list.exitCode != 0)
        return files;
    for (const std::string& line : Lines(list.output))
        if (!line.empty() && line[0] == '/' && line != "/.")
            files.push_back(line);
    return files;
}

bool PackageDatabase::OwnedByAnother(const std::string& path) const {
    CommandResult search = RunCommand({"dpkg-query", "--search", path});
    // dpkg-query fails when no package owns the path, which counts as not owned by another.
    if (search.exitCode != 0)
        return false;
    for (const std::string& line : Lines(search.output)) {
        // "pkg1, pkg2: /path"
        std::string owners = line.substr(0, line.rfind(": "));
        for (const std::string& owner : RelationNames(owners))
            if (owner != m_name)
                return true;
    }
    return false;
}

} // namespace qvpn::test
