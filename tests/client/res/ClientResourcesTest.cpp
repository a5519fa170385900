// The client's images as the skinned window and the controls load them: every bitmap by its
// name or number at the size the window's layout counts on, its double-size twin, and the icons.
#include "client/res/ClientResources.h"
#include "platform/framework/Afx.h"
#include "tests/support/GuiApp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qvpn;

constexpr COLORREF kKey = RGB(255, 0, 255);

struct Image {
    const char* name; // as the code asks for it; the case must not matter
    UINT id;          // 0 for the skin's, which are known by name only
    int width, height;
};

const Image kImages[] = {
    {"caption_left.bmp", 0, 10, 40},        {"caption_center.bmp", 0, 1, 40},
    {"caption_right.bmp", 0, 10, 40},       {"frame_left.bmp", 0, 10, 1},
    {"frame_right.bmp", 0, 10, 1},          {"frame_bottom.bmp", 0, 1, 17},
    {"frame_left_bottom.bmp", 0, 16, 17},   {"frame_right_bottom.bmp", 0, 16, 17},
    {"button_min.bmp", 0, 26, 18},          {"button_min_over.bmp", 0, 26, 18},
    {"button_min_down.bmp", 0, 26, 18},     {"button_close.bmp", 0, 26, 18},
    {"button_close_over.bmp", 0, 26, 18},   {"button_close_down.bmp", 0, 26, 18},
    {"BUTTON_MAX.BMP", 0, 26, 18},          {"Button_Max_Over.bmp", 0, 26, 18},
    {"button_max_down.bmp", 0, 26, 18},     {"button_restore.bmp", 0, 26, 18},
    {"button_restore_over.bmp", 0, 26, 18}, {"button_restore_down.bmp", 0, 26, 18},
    {"checkbox.bmp", 153, 52, 13},          {"disconnect.bmp", 154, 360, 37},
    {"connect.bmp", 155, 360, 37},          {"banner.bmp", 163, 381, 126},
};

class ClientImageTest : public ::testing::TestWithParam<Image> {
protected:
    void SetUp() override {
        test::GuiApp();
        AddResourceSet(&ClientResources());
    }
};

BITMAP Measure(HBITMAP bitmap) {
    BITMAP bm{};
    EXPECT_NE(bitmap, nullptr);
    if (bitmap) {
        EXPECT_EQ(GetObject(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
    }
    return bm;
}

TEST_P(ClientImageTest, LoadsAtItsSizeAndTwiceThatAsItsTwin) {
    const Image& image = GetParam();
    HBITMAP byName = LoadBitmapA(nullptr, image.name);
    BITMAP bm = Measure(byName);
    EXPECT_EQ(bm.bmWidth, image.width);
    EXPECT_EQ(bm.bmHeight, image.height);
    EXPECT_EQ(bm.bmBitsPixel, 24);
    DeleteObject(byName);

    std::string twinName(image.name);
    twinName.insert(twinName.rfind('.'), "@2x");
    HBITMAP twin = LoadBitmapA(nullptr, twinName.c_str());
    BITMAP bm2 = Measure(twin);
    EXPECT_EQ(bm2.bmWidth, 2 * image.width);
    EXPECT_EQ(bm2.bmHeight, 2 * image.height);
    EXPECT_EQ(bm2.bmBitsPixel, 24);
    DeleteObject(twin);

    if (image.id) {
        HBITMAP byNumber = LoadBitmapA(nullptr, MAKEINTRESOURCEA(image.id));
        BITMAP bn = Measure(byNumber);
        EXPECT_EQ(bn.bmWidth, image.width);
        EXPECT_EQ(bn.bmHeight, image.height);
        DeleteObject(byNumber);
    }
}

INSTANTIATE_TEST_SUITE_P(Client, ClientImageTest, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<Image>& info) {
                             std::string name(info.param.name);
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

struct Icon {
    const char* label;
    LPCSTR name; // a name or a number
};

class ClientIconTest : public ::testing::TestWithParam<Icon> {
protected:
    void SetUp() override {
        test::GuiApp();
        AddResourceSet(&ClientResources());
    }
};

// The icons are 24-bit tiles that fill their square, so they draw the same whether a reader
// honours their 1-bit mask or not: scaled into the caption's 24 x 24, they cover exactly that.
TEST_P(ClientIconTest, CoversItsSquareInTheCaption) {
    HICON icon = static_cast<HICON>(LoadImage(nullptr, GetParam().name, IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap canvas;
    canvas.CreateCompatibleBitmap(&dc, 40, 40);
    CBitmap* old = dc.SelectObject(&canvas);
    dc.FillSolidRect(0, 0, 40, 40, kKey);
    ASSERT_TRUE(DrawIconEx(dc, 5, 5, icon, 24, 24, 0, nullptr, DI_NORMAL));
    for (CPoint inside : {CPoint(5, 5), CPoint(28, 5), CPoint(5, 28), CPoint(28, 28)}) {
        COLORREF c = dc.GetPixel(inside.x, inside.y);
        EXPECT_GT(GetBValue(c), GetRValue(c) + 60) << "not the blue tile at " << inside.x << "," << inside.y;
    }
    for (CPoint outside : {CPoint(4, 4), CPoint(29, 5), CPoint(5, 29), CPoint(29, 29)})
        EXPECT_EQ(dc.GetPixel(outside.x, outside.y), kKey);
    dc.SelectObject(old);
    DestroyIcon(icon);
}

INSTANTIATE_TEST_SUITE_P(Client, ClientIconTest,
                         ::testing::Values(Icon{"icon5", "icon5.ico"},
                                           Icon{"icon128", MAKEINTRESOURCEA(128)}),
                         [](const ::testing::TestParamInfo<Icon>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
