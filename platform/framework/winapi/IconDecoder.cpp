/*
 * Parses an icon file's directory and decodes its BMP or PNG images to ARGB32. The constructor
 * checks the header and every directory entry, keeping each image's size and byte range; one bad
 * entry leaves both lists empty. Decode ranks the entries against the wanted size and tries them
 * best first. DecodeAt sends PNG entries to Qt's reader and the rest to DecodeBitmap, which reads
 * the colour rows and AND mask by hand. The decoder keeps the data pointer, so the bytes must
 * outlive it.
 */
#include "platform/framework/winapi/IconDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qvpn {
namespace {

constexpr size_t kHeader = 6;
constexpr size_t kEntry = 16;
// The info header a DIB starts with is at least 40 bytes.
constexpr size_t kInfoHeader = 40;
// A width or height byte of 0 in the directory means 256; no decoded image may be larger on either
// side.
constexpr int kMaxSide = 256;
// PNG entries over 4 MiB are refused before decoding.
constexpr size_t kMaxPng = size_t{1} << 22;

// All fields in the file are little-endian.
uint16_t U16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t I32(const unsigned char* p) {
    return static_cast<int32_t>(U32(p));
}

// DIB rows are padded to a multiple of 4 bytes: 10 pixels at 4 bits is 40 bits, and (40+31)/32*4
// gives 8 bytes.
size_t Stride(size_t width, size_t bits) {
    return (width * bits + 31) / 32 * 4;
}

bool IsPng(const unsigned char* p, size_t n) {
    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return n >= sizeof kSignature && std::memcmp(p, kSignature, sizeof kSignature) == 0;
}

// How well an image of `have` serves a request for `want`: lower is better.
long Rank(QSize have, QSize want) {
    // For a 32x32 request, 32x32 ranks 0, 48x48 ranks 33, 24x24 ranks 999952 and 16x16 ranks
    // 999968, so the larger of the two smaller images wins.
    long dw = have.width() - want.width(), dh = have.height() - want.height();
    if (dw == 0 && dh == 0)
        return 0;
    if (dw >= 0 && dh >= 0)
        return 1 + dw + dh;                         // larger ones shrink without losing detail
    return 1000000L - have.width() - have.height(); // else the largest of the smaller
}

} // namespace

IconDecoder::IconDecoder(const unsigned char* data, size_t size) : m_data(data), m_size(size) {
    if (!data || size < kHeader || U16(data) != 0 || U16(data + 2) != 1)
        return;
    size_t count = U16(data + 4);
    // The limit guarantees the whole directory lies inside the data.
    if (count == 0 || count > (size - kHeader) / kEntry)
        return;
    size_t directoryEnd = kHeader + count * kEntry;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* e = data + kHeader + i * kEntry;
        int w = e[0] ? e[0] : kMaxSide, h = e[1] ? e[1] : kMaxSide;
        size_t bytes = U32(e + 8), offset = U32(e + 12);
        // The size is compared against size - offset, not offset + bytes, so the check cannot
        // overflow.
        if (offset < directoryEnd || offset > size || bytes > size - offset || bytes == 0) {
            m_sizes.clear();
            m_entries.clear();
            return;
        }
        m_sizes.emplace_back(w, h);
        m_entries.push_back(Entry{offset, bytes});
    }
}

QImage IconDecoder::Decode(QSize want) const {
    std::vector<size_t> order(m_sizes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorting is stable, so entries of equal rank keep their order in the file.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return Rank(m_sizes[a], want) < Rank(m_sizes[b], want); });
    for (size_t i : order) {
        QImage image = DecodeAt(i);
        if (!image.isNull())
            return image;
    }
    return {};
}

QImage IconDecoder::DecodeAt(size_t index) const {
    if (index >= m_entries.size())
        return {};
    const unsigned char* p = m_data + m_entries[index].offset;
    size_t n = m_entries[index].size;
    // A PNG entry is recognised by its signature, whatever the directory says about it.
    if (IsPng(p, n)) {
        if (n > kMaxPng)
            return {};
        QByteArray bytes =
            QByteArray::fromRawData(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n));
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "PNG");
        // The header's size is checked before a pixel is allocated.
        QSize size = reader.size();
        if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide)
            return {};
        QImage image = reader.read();
        return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
    }
    return DecodeBitmap(p, n);
}

// A DIB without its file header: colour rows then the 1-bit AND mask, both bottom-up, the height
// counting both.
QImage IconDecoder::DecodeBitmap(const unsigned char* p, size_t n) {
    if (n < kInfoHeader)
        return {};
    // The header may be longer than 40 bytes, and the palette starts right after it.
    size_t headerSize = U32(p);
    int32_t width = I32(p + 4), height2 = I32(p + 8);
    size_t bits = U16(p + 14);
    uint32_t compression = U32(p + 16), used = U32(p + 32);
    // The height counts the colour rows and the mask rows, so a 32x32 icon stores 64 and the value
    // must be even.
    if (headerSize < kInfoHeader || headerSize > n || compression != 0 || width <= 0 || width > kMaxSide ||
        height2 <= 0 || height2 % 2 != 0 || height2 / 2 > kMaxSide)
        return {};
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return {};
    size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height2 / 2);
    // A colours-used count of 0 means the full palette of 2^bits entries.
    size_t colours = bits <= 8 ? (used ? used : (size_t{1} << bits)) : 0;
    if (bits <= 8 && colours > (size_t{1} << bits))
        return {};
    size_t paletteAt = headerSize, pixelsAt = paletteAt + colours * 4;
    size_t xorStride = Stride(w, bits), andStride = Stride(w, 1);
    size_t andAt = pixelsAt + xorStride * h;
    // Every size here is bounded by kMaxSide, so the sums cannot overflow.
    if (andAt > n || andStride * h > n - andAt)
        return {};
    const unsigned char* palette = p + paletteAt;
    QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    bool anyAlpha = false;
    for (size_t y = 0; y < h; ++y) {
        // Rows are stored bottom-up, so output row y comes from stored row h-1-y.
        const unsigned char* row = p + pixelsAt + (h - 1 - y) * xorStride;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        for (size_t x = 0; x < w; ++x) {
            const unsigned char* c;
            unsigned alpha = 255;
            if (bits == 32) {
                c = row + x * 4;
                alpha = c[3];
                // A 32-bit image whose alpha bytes are all zero is treated as having no alpha, and
                // the mask decides instead.
                anyAlpha = anyAlpha || alpha != 0;
            } else if (bits == 24) {
                c = row + x * 3;
            } else {
                size_t bit = x * bits;
                // Packed pixels start at the high bit: at 4 bits, x=3 gives bit 12, which is byte
                // 1 shifted by 0, the low nibble.
                size_t idx = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // An index past the palette rejects the whole image.
                if (idx >= colours)
                    return {};
                c = palette + idx * 4;
            }
            // Colours are stored blue, green, red.
            out[x] = qRgba(c[2], c[1], c[0], static_cast<int>(alpha));
        }
    }
    // Without an alpha channel of its own, the AND mask says which pixels are see-through.
    if (bits != 32 || !anyAlpha) {
        for (size_t y = 0; y < h; ++y) {
            const unsigned char* mask = p + andAt + (h - 1 - y) * andStride;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
            for (size_t x = 0; x < w; ++x) {
                // A set mask bit, read from the high bit first, makes the pixel fully transparent.
                bool clear = (mask[x / 8] >> (7 - x % 8)) & 1;
                QRgb c = out[x];
                out[x] = qRgba(qRed(c), qGreen(c), qBlue(c), clear ? 0 : 255);
            }
        }
    }
    return image;
}

} // namespace qvpn
