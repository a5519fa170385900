#pragma once
// The version stamp of a program folder ("package-version": "1.0.10" and a line feed), compared
// number by number, so 1.0.10 is newer than 1.0.9 and 1.0 equals 1.0.0.

#include <cstdint>
#include <string_view>
#include <vector>

namespace qvpn::launcher {

class PackageVersion {
public:
    // Reads a stamp: numbers separated by single dots, optionally ending in one line feed. False
    // for anything else (empty, letters, blanks, "1..2", a number of more than 9 digits).
    static bool Parse(std::string_view text, PackageVersion* version);

    // Negative, zero or positive as this version is older than, equal to or newer than `other`.
    int Compare(const PackageVersion& other) const;

private:
    std::vector<uint32_t> m_parts;
};

} // namespace qvpn::launcher
