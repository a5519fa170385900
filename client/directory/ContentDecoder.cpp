/*
 * Finds a response's Content-Encoding and inflates gzip or deflate bodies with zlib under a size
 * limit. ContentEncodingOf returns the header's value in lower case without spaces, and
 * DecodeContent compares it to exact names. Any other value, including an empty one, is
 * Undecodable. On any failure `out` is left empty.
 */
#include "client/directory/ContentDecoder.h"

#include <zlib.h>

namespace VOK::VOK_Network {

namespace {

// Only ASCII letters are folded, so header matching does not depend on the locale.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

DecodeResult Inflate(std::string_view body, int windowBits, std::string& out, size_t limit) {
    z_stream z = {};
    if (inflateInit2(&z, windowBits) != Z_OK)
        return DecodeResult::Undecodable;
    bool tooLarge = false;
    out.clear();
    char chunk[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = static_cast<uInt>(body.size());
    int rc = Z_OK;
    // Output is collected 64 KiB at a time until zlib reports the end of the stream.
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        size_t produced = sizeof chunk - z.avail_out;
        // The limit is checked before appending. Example: limit 100000, out 65536, produced 40000
        // gives 105536, which is TooLarge.
        if (out.size() + produced > limit) {
            tooLarge = true;
            break;
        }
        out.append(chunk, produced);
        // No output and no input left, without an end of stream, means the body was cut short.
        if (rc == Z_OK && produced == 0 && z.avail_in == 0) {
            rc = Z_BUF_ERROR; // the stream stops before its end
            break;
        }
    }
    inflateEnd(&z);
    if (!tooLarge && rc == Z_STREAM_END)
        return DecodeResult::Decoded;
    // A failed decode also frees the partial output.
    out.clear();
    out.shrink_to_fit();
    return tooLarge ? DecodeResult::TooLarge : DecodeResult::Undecodable;
}

} // namespace

std::string ContentEncodingOf(std::string_view head) {
    static const std::string_view kName = "content-encoding:";
    size_t lineStart = 0;
    while (lineStart < head.size()) {
        size_t lineEnd = head.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = head.size();
        std::string_view line = head.substr(lineStart, lineEnd - lineStart);
        // The name must start the line, since leading whitespace is not skipped. The first
        // matching line wins.
        bool match = line.size() >= kName.size();
        for (size_t i = 0; match && i < kName.size(); ++i)
            match = Lower(line[i]) == kName[i];
        if (match) {
            std::string value;
            // Example: "Content-Encoding: GZip\r" gives "gzip". A list like "gzip, deflate"
            // becomes "gzip,deflate", which DecodeContent does not accept.
            for (char c : line.substr(kName.size()))
                if (c != ' ' && c != '\t' && c != '\r')
                    value += Lower(c);
            return value;
        }
        lineStart = lineEnd + 1;
    }
    return std::string();
}

DecodeResult DecodeContent(std::string_view encoding, std::string_view body, std::string& out, size_t limit) {
    out.clear();
    // avail_in is a 32-bit count, so a larger body cannot be passed in one piece.
    if (body.size() > UINT32_MAX)
        return DecodeResult::Undecodable;
    // Adding 16 to the window size makes zlib expect a gzip header.
    if (encoding == "gzip" || encoding == "x-gzip")
        return Inflate(body, 15 + 16, out, limit);
    if (encoding != "deflate")
        return DecodeResult::Undecodable;
    // Servers send it zlib-wrapped or raw.
    DecodeResult wrapped = Inflate(body, 15, out, limit);
    // The raw retry (window -15) is made only when the zlib-wrapped attempt is Undecodable.
    // TooLarge is returned as it is.
    return wrapped == DecodeResult::Undecodable ? Inflate(body, -15, out, limit) : wrapped;
}

} // namespace VOK::VOK_Network
