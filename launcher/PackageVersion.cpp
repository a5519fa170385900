/*
 * Parses a dotted version into its numbers and compares two versions part by part.
 */
#include "launcher/PackageVersion.h"

#include <algorithm>

namespace qvpn::launcher {

bool PackageVersion::Parse(std::string_view text, PackageVersion* version) {
    // Only one trailing line feed is dropped, so with a second one the "\n" left over fails as a
    // non-digit.
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    std::vector<uint32_t> parts;
    size_t i = 0;
    while (true) {
        uint32_t number = 0;
        size_t digits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            // Nine digits keep each part below 10^9, so number * 10 never overflows uint32_t, and
            // a tenth digit fails the parse.
            if (digits == 9)
                return false;
            number = number * 10 + static_cast<uint32_t>(text[i] - '0');
        }
        // An empty part, as in "", "1..2", ".5" or "1.", fails here.
        if (digits == 0)
            return false;
        parts.push_back(number);
        if (i == text.size())
            break;
        if (text[i] != '.')
            return false;
        ++i;
    }
    // The output is written only on success and is left unchanged on any failure.
    version->m_parts = std::move(parts);
    return true;
}

int PackageVersion::Compare(const PackageVersion& other) const {
    size_t n = std::max(m_parts.size(), other.m_parts.size());
    for (size_t i = 0; i < n; ++i) {
        // Missing parts count as zero, so "1.0" equals "1.0.0", and "1.0.10" against "1.0.9" gives
        // 1 at the third part.
        uint32_t a = i < m_parts.size() ? m_parts[i] : 0;
        uint32_t b = i < other.m_parts.size() ? other.m_parts[i] : 0;
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

} // namespace qvpn::launcher
