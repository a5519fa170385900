// The skinned window with the real artwork at the device pixel ratio this executable runs at
// (QVPN_TEST_DPR, set by QT_SCALE_FACTOR): the same logical layout, and pixels from the artwork
// drawn for that ratio.
#include "client/controls/SkinDlg.h"
#include "client/res/ClientResources.h"
#include "platform/framework/QtBridge.h"
#include "tests/support/GuiApp.h"

#include <QImage>

#include <QWidget>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace qvpn;

constexpr int kDpr = QVPN_TEST_DPR;
// The ratio belongs to the executable: set before the application is made, whatever the caller's.
const bool kScaleSet = setenv("QT_SCALE_FACTOR", std::to_string(kDpr).c_str(), 1) == 0;

class SkinDlgScaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kScaleSet);
        test::GuiApp();
        AddResourceSet(&ClientResources());
        ASSERT_TRUE(window.Create(102));
        window.ShowWindow(SW_SHOW);
        test::Pump();
        window.GetWindowRect(&rect);
    }
    void TearDown() override {
        if (::IsWindow(window.GetSafeHwnd()))
            window.DestroyWindow();
    }
    QImage Grab() { return WindowWidget(window.GetSafeHwnd())->grab().toImage(); }
    CSkinDlg window;
    CRect rect;
};

// An image resource as its file holds it.
QImage Artwork(const char* name) {
    const ImageResource* r = FindBitmapResource(name);
    QImage image;
    if (r)
        image.loadFromData(r->file.data, static_cast<int>(r->file.size));
    return image.convertToFormat(QImage::Format_RGB32);
}

// True when some aligned 2 x 2 block holds two colours: detail finer than a logical pixel, which
// no 1x image blown up to 2x has.
bool HasSubPixelDetail(const QImage& image) {
    for (int y = 0; y + 1 < image.height(); y += 2)
        for (int x = 0; x + 1 < image.width(); x += 2) {
            QRgb c = image.pixel(x, y);
            if (image.pixel(x + 1, y) != c || image.pixel(x, y + 1) != c || image.pixel(x + 1, y + 1) != c)
                return true;
        }
    return false;
}

TEST_F(SkinDlgScaleTest, TheLayoutIsTheSameInLogicalUnitsAtEveryRatio) {
    QWidget* frame = WindowWidget(window.GetSafeHwnd());
    ASSERT_EQ(frame->devicePixelRatioF(), kDpr);
    CRect client;
    window.GetClientRect(&client);
    CRect inWindow = client;
    window.ClientToScreen(&inWindow);
    inWindow.OffsetRect(-rect.left, -rect.top);
    CWnd* banner = window.GetDlgItem(1017);
    ASSERT_NE(banner, nullptr);
    CRect bannerRect;
    banner->GetWindowRect(&bannerRect);
    bannerRect.OffsetRect(-rect.left, -rect.top);
    // The numbers of the 1x window; the 2x executable checks the same ones.
    EXPECT_EQ(rect.Size(), CSize(428, 450));
    EXPECT_EQ(inWindow, CRect(9, 39, 419, 434));
    EXPECT_EQ(bannerRect, CRect(21, 46, 402, 172));
    EXPECT_EQ(Grab().size(), QSize(rect.Width() * kDpr, rect.Height() * kDpr));
}

TEST_F(SkinDlgScaleTest, TheFrameIsDrawnFromTheArtworkOfTheRatio) {
    QImage shot = Grab();
    const char* name = kDpr == 2 ? "BUTTON_CLOSE@2X.BMP" : "BUTTON_CLOSE.BMP";
    QImage button = Artwork(name);
    ASSERT_EQ(button.size(), QSize(26 * kDpr, 18 * kDpr)) << name;
    // The close button sits left of the caption's right piece (10 wide), copied pixel for pixel.
    QImage painted = shot.copy((rect.Width() - 10 - 26) * kDpr, 0, button.width(), button.height())
                         .convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(painted == button);
    if (kDpr == 2) { // the 1x run has no finer detail to look for
        EXPECT_TRUE(HasSubPixelDetail(button)) << "the 2x artwork has no detail finer than 1x here";
        EXPECT_TRUE(HasSubPixelDetail(painted));
    }
}

TEST_F(SkinDlgScaleTest, ABitmapLoadedByNumberIsDrawnFromTheArtworkOfTheRatio) {
    // The banner, bitmap 163 of the template's picture control, inside its two-pixel sunken edge.
    CWnd* banner = window.GetDlgItem(1017);
    ASSERT_NE(banner, nullptr);
    QImage shot = ClientWidget(banner->GetSafeHwnd())->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage artwork = Artwork(kDpr == 2 ? "BANNER@2X.BMP" : "BANNER.BMP");
    ASSERT_EQ(artwork.size(), QSize(381 * kDpr, 126 * kDpr));
    QRect part(0, 0, 200 * kDpr, 100 * kDpr);
    EXPECT_TRUE(shot.copy(part.translated(2 * kDpr, 2 * kDpr)) == artwork.copy(part));
}

TEST_F(SkinDlgScaleTest, WithoutWindowShapesTheTopCornersAreClearAndNothingIsMagenta) {
    // The offscreen platform shapes no window, as Wayland does not.
    QImage shot = Grab();
    int right = shot.width() - 1, bottom = shot.height() - 1;
    EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(shot.pixel(right, 0)), 0);
    EXPECT_EQ(qAlpha(shot.pixel(kDpr, kDpr)), 0);
    EXPECT_EQ(qAlpha(shot.pixel(right - kDpr, kDpr)), 0);
    EXPECT_EQ(qAlpha(shot.pixel(0, bottom)), 255);
    EXPECT_EQ(qAlpha(shot.pixel(right, bottom)), 255);
    EXPECT_EQ(qAlpha(shot.pixel(7 * kDpr, 0)), 255);
    int magenta = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            magenta += qAlpha(shot.pixel(x, y)) != 0 && (shot.pixel(x, y) & 0xFFFFFF) == 0xFF00FF;
    EXPECT_EQ(magenta, 0);
}

TEST_F(SkinDlgScaleTest, TheTitleIsDrawnAtDeviceResolution) {
    // The title "Quorilan VPN" starts at (30, 10) in the caption; its glyphs are drawn at the
    // device's resolution, so at 2x their edges fall between logical pixels.
    QImage title = Grab().copy(30 * kDpr, 10 * kDpr, 80 * kDpr, 14 * kDpr);
    bool ink = false;
    for (int y = 0; y < title.height() && !ink; ++y)
        for (int x = 0; x < title.width() && !ink; ++x)
            ink = title.pixel(x, y) != title.pixel(title.width() - 1, y);
    EXPECT_TRUE(ink);
    if (kDpr == 2) {
        EXPECT_TRUE(HasSubPixelDetail(title));
    }
}

} // namespace
