#pragma once
// Small scanners for the line-oriented files the services keep (phonebook, settings store,
// scenario, runtime tables): blanks trimmed, plain decimal numbers read without overflow.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qvpn {

// The text without leading blanks and tabs, and without trailing blanks, tabs and CR.
std::string_view TrimBlanks(std::string_view text);
// `text` as an unsigned decimal number of 1 to `maxDigits` digits (at most 19), nothing else in it.
bool ParseDecimal(std::string_view text, size_t maxDigits, uint64_t& value);

} // namespace qvpn
