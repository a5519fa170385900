/*
 * Trims field edges and reads bounded unsigned decimals for the line-based file parsers.
 */
#include "platform/base/TextScan.h"

namespace qvpn {

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool ParseDecimal(std::string_view text, size_t maxDigits, uint64_t& value) {
    // Nineteen digits stay below 10^19, under the uint64_t limit of about 1.8e19, so the loop
    // below cannot overflow.
    if (text.empty() || text.size() > maxDigits || text.size() > 19)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

} // namespace qvpn
