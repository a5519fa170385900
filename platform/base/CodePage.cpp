/*
 * Converts text between CP949 and UTF-8 or UTF-16 through iconv, never failing on bad input. Each
 * public function keeps one thread_local Converter for its direction, built on first use in that
 * thread. It calls Run with a rule for how many input bytes make one unconvertible character and
 * with the replacement to write for it. Run grows its output buffer on demand and, after each bad
 * character, skips it, writes the replacement and resets the converter's shift state. The UTF-16
 * functions pass little-endian bytes through iconv and pack or unpack the char16_t values
 * themselves.
 */
#include "platform/base/CodePage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace qvpn {
namespace {

// One converter per direction and thread: iconv descriptors carry state and are not thread-safe.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in`; an input character that cannot be converted (its length told by `unitLength`)
    // is skipped and `replacement` is written in its place.
    std::string Run(const char* in, size_t inSize, size_t (*unitLength)(const char*, size_t),
                    std::string_view replacement) {
        std::string out;
        // When iconv_open failed, the input is returned as it is, unconverted.
        if (m_cd == reinterpret_cast<iconv_t>(-1)) {
            out.assign(in, inSize);
            return out;
        }
        // Clears any shift state left by an earlier call on this thread's converter.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // First guess at the room needed: 10 input bytes get 36 output bytes; each E2BIG then
        // doubles it, so 36 becomes 88.
        out.resize(inSize * 2 + 16);
        char* src = const_cast<char*>(in);
        size_t srcLeft = inSize;
        size_t done = 0;
        while (srcLeft > 0) {
            char* dst = out.data() + done;
            size_t dstLeft = out.size() - done;
            size_t r = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            // iconv has moved dst forward; the bytes written are recomputed from the space left,
            // since dst is rebuilt from out.data() after each resize.
            done = out.size() - dstLeft;
            if (r != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2 + 16);
                continue;
            }
            // EILSEQ or EINVAL (truncated sequence): replace one unit and go on.
            size_t skip = unitLength(src, srcLeft);
            src += skip;
            srcLeft -= skip;
            if (out.size() - done < replacement.size())
                out.resize(out.size() * 2 + replacement.size());
            memcpy(out.data() + done, replacement.data(), replacement.size());
            done += replacement.size();
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(done);
        return out;
    }

private:
    iconv_t m_cd;
};

size_t OneByte(const char*, size_t) {
    return 1;
}

// A whole valid UTF-8 sequence, else its first byte alone.
size_t Utf8Unit(const char* p, size_t left) {
    unsigned char c = static_cast<unsigned char>(p[0]);
    // The lead byte gives the expected length: 0xC3 gives 2, 0xE2 gives 3, while a continuation
    // byte or 0xC0 or 0xC1 gives 1.
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
    if (n > left)
        return 1;
    for (size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
            return 1;
    }
    return n;
}

// A surrogate pair as one character, else one UTF-16 unit.
size_t Utf16Unit(const char* p, size_t left) {
    if (left < 2)
        return left;
    unsigned hi = static_cast<unsigned char>(p[1]);
    // The bytes are little-endian, so p[1] is the high byte of the first unit; 0xD8 to 0xDB there
    // opens a surrogate pair, which is whole when the next unit's high byte is 0xDC to 0xDF.
    if (hi >= 0xD8 && hi <= 0xDB && left >= 4) {
        unsigned lo = static_cast<unsigned char>(p[3]);
        if (lo >= 0xDC && lo <= 0xDF)
            return 4;
    }
    return 2;
}

const std::string_view kUtf8Replacement = "\xEF\xBF\xBD";
const std::string_view kUtf16Replacement{"\xFD\xFF", 2};

} // namespace

std::string Cp949ToUtf8(std::string_view cp949) {
    thread_local Converter conv("UTF-8", "CP949");
    return conv.Run(cp949.data(), cp949.size(), OneByte, kUtf8Replacement);
}

std::string Utf8ToCp949(std::string_view utf8) {
    thread_local Converter conv("CP949", "UTF-8");
    return conv.Run(utf8.data(), utf8.size(), Utf8Unit, "?");
}

std::u16string Cp949ToUtf16(std::string_view cp949) {
    thread_local Converter conv("UTF-16LE", "CP949");
    std::string bytes = conv.Run(cp949.data(), cp949.size(), OneByte, kUtf16Replacement);
    // Low byte first: bytes 0x41 0x00 become u'A', that is 0x0041.
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return out;
}

std::string Utf16ToCp949(std::u16string_view utf16) {
    thread_local Converter conv("CP949", "UTF-16LE");
    std::string bytes(utf16.size() * 2, '\0');
    for (size_t i = 0; i < utf16.size(); ++i) {
        bytes[2 * i] = static_cast<char>(utf16[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(utf16[i] >> 8);
    }
    return conv.Run(bytes.data(), bytes.size(), Utf16Unit, "?");
}

} // namespace qvpn
