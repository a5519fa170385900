#pragma once
// Conversions between the system code page (CP949) and the encodings of the Linux edges:
// UTF-8 for file names and people's text files, UTF-16 for Qt. Invalid input never fails:
// a byte that does not start a valid character becomes U+FFFD (or '?' towards CP949).

#include <string>
#include <string_view>

namespace qvpn {

// True when the byte opens a double-byte CP949 character.
inline bool IsCp949LeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

// Length in bytes of the CP949 character that starts at text[pos] (1 or 2; 1 at the end).
inline size_t Cp949CharLength(std::string_view text, size_t pos) {
    return (IsCp949LeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1;
}

std::string Cp949ToUtf8(std::string_view cp949);
std::string Utf8ToCp949(std::string_view utf8);
std::u16string Cp949ToUtf16(std::string_view cp949);
std::string Utf16ToCp949(std::u16string_view utf16);

} // namespace qvpn
