#pragma once
// A Debian package file as dpkg-deb reads it: its control fields, its file list and its files.
#include <map>
#include <string>
#include <vector>

namespace qvpn::test {

class DebianPackage {
public:
    struct Entry {
        std::string mode;  // "-rw-r--r--", "drwxr-xr-x", ...
        std::string owner; // "root/root"
        std::string path;  // "./usr/lib/quorilan-vpn/"; folders end with a slash
    };

    explicit DebianPackage(std::string path) : m_path(std::move(path)) {}
    const std::string& Path() const { return m_path; }
    // The control fields by name, a field's continuation lines kept after a line break; empty on failure.
    std::map<std::string, std::string> Fields(std::string* error = nullptr) const;
    // Every entry of the data archive, in the archive's order.
    std::vector<Entry> Entries(std::string* error = nullptr) const;
    // Unpacks the data archive into `folder`.
    bool Extract(const std::string& folder, std::string* error) const;

private:
    std::string m_path;
};

// The package names of a relation field ("a (>= 1), b | c" gives a, b and c).
std::vector<std::string> RelationNames(const std::string& field);

} // namespace qvpn::test
