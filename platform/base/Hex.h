#pragma once
// Lower-case hexadecimal text for bytes, as the stores write it.

#include <string>
#include <string_view>

namespace qvpn {

std::string HexEncode(std::string_view bytes);
// False (and `bytes` unspecified) unless `text` is pairs of the digits 0-9 and a-f.
bool HexDecode(std::string_view text, std::string& bytes);

} // namespace qvpn
