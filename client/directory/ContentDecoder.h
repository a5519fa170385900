#pragma once
// Content-Encoding of an HTTP response: the request announces gzip and deflate, so a body that
// comes back encoded is inflated before it is handed on.

#include <string>
#include <string_view>

namespace VOK::VOK_Network {

// The Content-Encoding named in a response head, lower-cased; empty when none.
std::string ContentEncodingOf(std::string_view head);

// Inflates `body` for "gzip", "x-gzip" or "deflate" (zlib-wrapped or raw). False, leaving `out`
// empty, for another encoding, a damaged stream, or one that inflates past `limit` bytes.
bool DecodeContent(std::string_view encoding, std::string_view body, std::string& out,
                   size_t limit = size_t(1) << 30);

} // namespace VOK::VOK_Network
