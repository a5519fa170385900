#pragma once
// Icon files (.ico): the directory and its images, BMP or PNG, read by hand because an icon file
// holds several sizes and the one that fits must be chosen.

#include <QImage>
#include <QSize>

#include <cstddef>
#include <vector>

namespace qvpn {

class IconDecoder {
public:
    // Reads the directory of `data`; an empty list when it is not a well-formed icon file.
    IconDecoder(const unsigned char* data, size_t size);

    // Width and height of each image, in the file's order.
    const std::vector<QSize>& Sizes() const { return m_sizes; }
    // The image closest to `want` (the exact size, else the smallest larger one, else the largest),
    // ARGB32; a null image when none decodes.
    QImage Decode(QSize want) const;
    // The image at `index`, ARGB32, or a null image.
    QImage DecodeAt(size_t index) const;

private:
    struct Entry {
        size_t offset;
        size_t size;
    };
    static QImage DecodeBitmap(const unsigned char* p, size_t n);

    const unsigned char* m_data;
    size_t m_size;
    std::vector<QSize> m_sizes;
    std::vector<Entry> m_entries;
};

} // namespace qvpn
