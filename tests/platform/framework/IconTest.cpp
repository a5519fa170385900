// Icons from a real multi-size .ico (the client's own icon5.ico: 32, 16, 24, 48 and 64 pixels,
// 24-bit colour with an AND mask), and the decoder's answer to damaged files.
#include "client/res/ClientResources.h"
#include "platform/framework/winapi/GdiInternal.h"
#include "platform/framework/winapi/IconDecoder.h"
#include "platform/framework/winapi/Resources.h"
#include "tests/support/GuiApp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace qvpn;

std::vector<unsigned char> IconFile() {
    test::GuiApp();
    AddResourceSet(&ClientResources());
    const ImageResource* r = FindIconResource("ICON5.ICO");
    if (!r)
        return {};
    return std::vector<unsigned char>(r->file.data, r->file.data + r->file.size);
}

uint32_t Get32(const std::vector<unsigned char>& d, size_t at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

void Put32(std::vector<unsigned char>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        d[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Where the n-th image's bytes start, from its directory entry.
size_t ImageAt(const std::vector<unsigned char>& d, size_t n) {
    return Get32(d, 6 + 16 * n + 12);
}

TEST(IconDecoderTest, ReadsEverySizeOfTheDirectory) {
    std::vector<unsigned char> d = IconFile();
    ASSERT_FALSE(d.empty());
    IconDecoder ico(d.data(), d.size());
    EXPECT_EQ(ico.Sizes(), (std::vector<QSize>{{32, 32}, {16, 16}, {24, 24}, {48, 48}, {64, 64}}));
}

struct Pick {
    const char* name;
    int want;   // 0: what LoadIcon loads
    int chosen; // the size of the image taken from the file
    QRgb at11;  // its pixel (1, 1), which tells the five images apart (0: not checked)
};

void PrintTo(const Pick& c, std::ostream* os) {
    *os << c.name;
}

class IconPickTest : public ::testing::TestWithParam<Pick> {};

TEST_P(IconPickTest, TakesTheImageThatFitsTheAskedSize) {
    std::vector<unsigned char> d = IconFile();
    ASSERT_FALSE(d.empty());
    const Pick& pick = GetParam();
    QImage image;
    if (pick.want == 0) {
        HICON icon = LoadIconA(nullptr, "ICON5.ICO");
        ASSERT_NE(icon, nullptr);
        image = GdiAs<IconObj>(icon, GdiKind::Icon)->image.convertToFormat(QImage::Format_ARGB32);
        DestroyIcon(icon);
    } else {
        image = IconDecoder(d.data(), d.size()).Decode(QSize(pick.want, pick.want));
    }
    ASSERT_EQ(image.size(), QSize(pick.chosen, pick.chosen));
    EXPECT_EQ(image.pixel(1, 1), pick.at11);
    // Rows are stored bottom-up: the top row is the dark band, the bottom-right corner too.
    EXPECT_EQ(image.pixel(0, 0), pick.chosen == 16 ? qRgb(51, 161, 240) : qRgb(9, 73, 136));
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconPickTest,
                         ::testing::Values(Pick{"loadIconTakes32", 0, 32, qRgb(50, 160, 239)},
                                           Pick{"exact16", 16, 16, qRgb(48, 157, 236)},
                                           Pick{"exact24", 24, 24, qRgb(49, 159, 238)},
                                           Pick{"exact48", 48, 48, qRgb(51, 161, 240)},
                                           Pick{"exact64", 64, 64, qRgb(9, 73, 136)},
                                           Pick{"between20Takes24", 20, 24, qRgb(49, 159, 238)},
                                           Pick{"above64TakesLargest", 100, 64, qRgb(9, 73, 136)}),
                         [](const auto& info) { return std::string(info.param.name); });

class LoadImageTest : public ::testing::TestWithParam<Pick> {};

// LoadImage takes the file's own image of the asked size rather than scaling another one, and
// scales only when the file has none of that size.
TEST_P(LoadImageTest, GivesTheAskedSizeFromTheImageThatFits) {
    IconFile();
    const Pick& pick = GetParam();
    HICON icon = static_cast<HICON>(LoadImageA(nullptr, "ICON5.ICO", IMAGE_ICON, pick.want, pick.want, 0));
    ASSERT_NE(icon, nullptr);
    QImage image = GdiAs<IconObj>(icon, GdiKind::Icon)->image.convertToFormat(QImage::Format_ARGB32);
    DestroyIcon(icon);
    ASSERT_EQ(image.size(), QSize(pick.chosen, pick.chosen));
    if (pick.at11) {
        EXPECT_EQ(image.pixel(1, 1), pick.at11);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LoadImageTest,
                         ::testing::Values(Pick{"zeroTakes32", 0, 32, qRgb(50, 160, 239)},
                                           Pick{"exact16", 16, 16, qRgb(48, 157, 236)},
                                           Pick{"exact48", 48, 48, qRgb(51, 161, 240)},
                                           Pick{"scaled20", 20, 20, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IconDecoderTest, TheAndMaskMakesA24BitPixelSeeThrough) {
    std::vector<unsigned char> d = IconFile();
    ASSERT_FALSE(d.empty());
    // The 16-pixel image: 40-byte header, 16 rows of 48 colour bytes, then 16 mask rows of 4
    // bytes, bottom-up, so the top row's mask is the last one.
    size_t mask = ImageAt(d, 1) + 40 + 16 * 48;
    d[mask + 15 * 4] |= 0x80;
    QImage image = IconDecoder(d.data(), d.size()).DecodeAt(1);
    ASSERT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 255);
    EXPECT_EQ(qAlpha(image.pixel(0, 15)), 255);
}

struct Damage {
    const char* name;
    std::function<void(std::vector<unsigned char>&)> apply;
    bool directoryRefused; // else only the first image is refused
};

void PrintTo(const Damage& c, std::ostream* os) {
    *os << c.name;
}

class DamagedIconTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedIconTest, IsRefusedWithoutReadingPastTheFile) {
    std::vector<unsigned char> d = IconFile();
    ASSERT_FALSE(d.empty());
    GetParam().apply(d);
    IconDecoder ico(d.data(), d.size());
    if (GetParam().directoryRefused) {
        EXPECT_TRUE(ico.Sizes().empty());
        EXPECT_TRUE(ico.Decode(QSize(32, 32)).isNull());
        return;
    }
    ASSERT_EQ(ico.Sizes().size(), 5u);
    EXPECT_TRUE(ico.DecodeAt(0).isNull());
    // The next best image stands in for the damaged one.
    EXPECT_EQ(ico.Decode(QSize(32, 32)).size(), QSize(48, 48));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedIconTest,
    ::testing::Values(Damage{"countBeyondTheFile", [](auto& d) { d[4] = d[5] = 0xFF; }, true},
                      Damage{"offsetBeyondTheFile",
                             [](auto& d) { Put32(d, 6 + 12, static_cast<uint32_t>(d.size())); }, true},
                      Damage{"sizeBeyondTheFile", [](auto& d) { Put32(d, 6 + 8, 0xFFFFFFF0u); }, true},
                      Damage{"offsetIntoTheDirectory", [](auto& d) { Put32(d, 6 + 12, 8); }, true},
                      Damage{"cutShort", [](auto& d) { d.resize(6 + 16 * 3); }, true},
                      Damage{"hugeWidth", [](auto& d) { Put32(d, ImageAt(d, 0) + 4, 0x7FFFFFFF); }, false},
                      Damage{"hugeHeight", [](auto& d) { Put32(d, ImageAt(d, 0) + 8, 0x7FFFFFFE); }, false},
                      Damage{"oddHeight", [](auto& d) { Put32(d, ImageAt(d, 0) + 8, 63); }, false},
                      Damage{"headerSizeBeyondTheImage", [](auto& d) { Put32(d, ImageAt(d, 0), 0x10000); },
                             false},
                      Damage{"oddBitCount", [](auto& d) { d[ImageAt(d, 0) + 14] = 7; }, false},
                      Damage{"paletteIndexOutOfRange",
                             [](auto& d) {
                                 size_t at = ImageAt(d, 0);
                                 d[at + 14] = 8;       // 8 bits a pixel
                                 Put32(d, at + 32, 2); // but only two colours
                             },
                             false},
                      Damage{"imageBytesCutShort", [](auto& d) { Put32(d, 6 + 8, 100); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A window's icon comes in the asked size and twice that, for a dense screen's title and task bar,
// each decoded from the file's own image of that size.
TEST(WindowIconTest, CarriesTheIconAtTwiceTheSizeToo) {
    ASSERT_FALSE(IconFile().empty());
    HICON icon = LoadIconA(nullptr, "ICON5.ICO");
    ASSERT_NE(icon, nullptr);
    auto* object = GdiAs<IconObj>(icon, GdiKind::Icon);
    ASSERT_NE(object, nullptr);
    QIcon shown = object->ToQIcon();
    QList<QSize> sizes = shown.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(64, 64)));
    QImage big = shown.pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage file = IconDecoder(IconFile().data(), IconFile().size()).Decode(QSize(64, 64));
    ASSERT_EQ(file.size(), QSize(64, 64));
    EXPECT_TRUE(
        big ==
        file.convertToFormat(QImage::Format_ARGB32_Premultiplied).convertToFormat(QImage::Format_ARGB32));
    DestroyIcon(icon);
}

} // namespace
