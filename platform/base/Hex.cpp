/*
 * Converts bytes to text of two lower-case hex digits per byte, and back. The decoder accepts only
 * lower-case digits, so text written by the encoder always decodes.
 */
#include "platform/base/Hex.h"

namespace qvpn {

std::string HexEncode(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // The high nibble comes first, so byte 0xA7 becomes "a7".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool HexDecode(std::string_view text, std::string& bytes) {
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    // Odd-length text fails before `bytes` is touched. A bad digit later leaves the bytes decoded
    // up to that point.
    if (text.size() % 2)
        return false;
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes += static_cast<char>(hi << 4 | lo);
    }
    return true;
}

} // namespace qvpn
