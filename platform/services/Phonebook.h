#pragma once
// A dial-up phonebook: a per-user text file (UTF-8, INI-like), one section per entry, the section
// named after the entry. Entry names match without regard to ASCII case, as the service's do.
// Writing an entry replaces only that entry's section; every other line stays as it was.

#include "platform/services/RasApi.h"

#include <string>

namespace qvpn {

class Phonebook {
public:
    // $XDG_CONFIG_HOME/quorilan-vpn/rasphone.pbk
    static std::string DefaultPath();

    explicit Phonebook(std::string path) : m_path(std::move(path)) {}

    // 0 for a name free to use, 183 when the entry exists, 123 for a name that cannot be an
    // entry's (empty, too long, with ']' or control characters), 625 for a damaged file.
    DWORD Validate(const std::string& entryName) const;
    // Creates or replaces the entry. 0, or 123, 87 (a text that cannot be kept), 624 (not written).
    DWORD Write(const std::string& entryName, const RASENTRYA& entry) const;
    // 0 and the entry's properties (size field 2884), or 623 when there is none of that name.
    DWORD Read(const std::string& entryName, RASENTRYA& entry) const;

    const std::string& Path() const { return m_path; }

    static bool IsValidEntryName(const std::string& entryName);

private:
    std::string m_path;
};

} // namespace qvpn
