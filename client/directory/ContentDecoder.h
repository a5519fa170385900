#pragma once
// Content-Encoding of an HTTP response: the request announces gzip and deflate, so a body that
// comes back encoded is inflated before it is handed on.

#include <string>
#include <string_view>

namespace VOK::VOK_Network {

// The Content-Encoding named in a response head, lower-cased; empty when none.
std::string ContentEncodingOf(std::string_view head);

enum class DecodeResult {
    Decoded,
    Undecodable, // another encoding, or a damaged stream
    TooLarge,    // it inflates past the limit
};

// Inflates `body` for "gzip", "x-gzip" or "deflate" (zlib-wrapped or raw) into `out`, which is left
// empty unless it is Decoded.
DecodeResult DecodeContent(std::string_view encoding, std::string_view body, std::string& out, size_t limit);

} // namespace VOK::VOK_Network
