// The image button: frame choice by kind and state, transparency, and its size of one frame.
#include "client/controls/VOK_ButtonEx.h"
#include "platform/framework/QtBridge.h"
#include "tests/client/controls/TestResources.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace qvpn;
using VOK::VOK_Control::VOK_ButtonEx;

// Four distinct colours for up to four frames; a drawn pixel equal to kFrames[i] shows that frame
// i was drawn.
const std::vector<QColor> kFrames = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// The first FrameCount(kind) colours, one per frame of that kind. With kind 1, a 360-wide strip
// splits into three frames of 120 each.
std::vector<QColor> FramesOf(int kind) {
    return {kFrames.begin(), kFrames.begin() + VOK_ButtonEx::FrameCount(kind)};
}

// Builds the strip sideways with Strip(height, width) and turns it a quarter turn. The result is
// width wide, with the frames stacked top to bottom, each height divided by the count tall.
QImage VerticalStrip(int width, int height, const std::vector<QColor>& colours) {
    QTransform turn;
    turn.rotate(90);
    QImage rotated = test::Strip(height, width, colours).transformed(turn);
    // Rotating by 90 degrees puts the first frame at the top once mirrored back.
    return rotated.mirrored(true, false);
}

class ButtonExTest : public ::testing::Test {
protected:
    // Each test gets a fresh dialog 9300, whose item 10 is a plain push button and item 15 a
    // disabled one.
    void SetUp() override {
        test::AddTestResources();
        ASSERT_TRUE(dialog.Create(9300));
    }
    void TearDown() override { dialog.DestroyWindow(); }
    // Draws the button into a white memory bitmap with the given item state; the pixel at (x, y).
    COLORREF DrawnPixel(VOK_ButtonEx& button, UINT state, int x = 5, int y = 5) {
        // The 400 by 200 white canvas is larger than any frame here, so a white pixel outside a
        // frame shows that nothing was drawn there.
        CClientDC screen(&dialog);
        CDC mem;
        mem.CreateCompatibleDC(&screen);
        CBitmap canvas;
        canvas.CreateCompatibleBitmap(&screen, 400, 200);
        CBitmap* old = mem.SelectObject(&canvas);
        mem.FillSolidRect(0, 0, 400, 200, RGB(255, 255, 255));
        // Only the type, state, window and DC are set; the rest of the struct stays zeroed.
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.itemState = state;
        dis.hwndItem = button.GetSafeHwnd();
        dis.hDC = mem.GetSafeHdc();
        button.DrawItem(&dis);
        COLORREF pixel = mem.GetPixel(x, y);
        // The canvas is swapped out before both objects leave scope, since a bitmap still selected
        // into a DC cannot be deleted.
        mem.SelectObject(old);
        return pixel;
    }
    CDialog dialog;
};

COLORREF Ref(QColor c) {
    return RGB(c.red(), c.green(), c.blue());
}

// One row of the frame table: the kind and orientation of the strip, the on flag, the owner-draw
// state bits, and the frame index expected to be drawn.
struct FrameCase {
    const char* name;
    int kind;
    int horizontal;
    int on;
    UINT state;
    int frame;
};

class ButtonExFrameTest : public ButtonExTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(ButtonExFrameTest, DrawsTheFrameOfItsKindAndState) {
    const FrameCase& c = GetParam();
    VOK_ButtonEx button;
    ASSERT_TRUE(button.SubclassDlgItem(10, &dialog));
    button.m_nFrameKind = c.kind;
    button.m_bHorizontal = c.horizontal;
    std::vector<QColor> frames = FramesOf(c.kind);
    int count = static_cast<int>(frames.size());
    QImage strip =
        c.horizontal ? test::Strip(120 * count, 37, frames) : VerticalStrip(120, 37 * count, frames);
    // Loading the strip derives one frame's size, 120 by 37, whether the frames lie side by side
    // or are stacked.
    ASSERT_TRUE(button.SetBitmap(test::BitmapOf(strip)));
    EXPECT_EQ(button.m_nFrameWidth, 120);
    EXPECT_EQ(button.m_nFrameHeight, 37);
    button.m_bOn = c.on;
    // (60, 18) is the middle of a 120 by 37 frame.
    EXPECT_EQ(DrawnPixel(button, c.state, 60, 18), Ref(kFrames[c.frame]));
    EXPECT_EQ(button.m_nFrame, c.frame);
    // One frame only: nothing beyond its width or height.
    EXPECT_EQ(DrawnPixel(button, c.state, 125, 18), RGB(255, 255, 255));
    EXPECT_EQ(DrawnPixel(button, c.state, 60, 40), RGB(255, 255, 255));
}

// Kind 1 with ODS_DISABLED | ODS_SELECTED draws frame 2, so disabled wins over pressed. Kind 2
// stays on frame 0 when selected but off, and draws frame 2 when on or disabled. Kind 3 draws
// frame 3 when disabled and on.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ButtonExFrameTest,
    ::testing::Values(FrameCase{"kind0_normal", 0, 1, 0, 0, 0},
                      FrameCase{"kind0_pressed", 0, 1, 0, ODS_SELECTED, 1},
                      FrameCase{"kind0_disabled", 0, 1, 0, ODS_DISABLED, 1},
                      FrameCase{"kind1_normal", 1, 1, 1, 0, 0},
                      FrameCase{"kind1_pressed", 1, 1, 0, ODS_SELECTED, 1},
                      FrameCase{"kind1_disabled", 1, 1, 0, ODS_DISABLED | ODS_SELECTED, 2},
                      FrameCase{"kind1_vertical_pressed", 1, 0, 0, ODS_SELECTED, 1},
                      FrameCase{"kind2_off", 2, 1, 0, ODS_SELECTED, 0}, FrameCase{"kind2_on", 2, 1, 1, 0, 2},
                      FrameCase{"kind2_disabled", 2, 1, 0, ODS_DISABLED, 2},
                      FrameCase{"kind3_off", 3, 1, 0, 0, 0}, FrameCase{"kind3_on", 3, 1, 1, ODS_SELECTED, 2},
                      FrameCase{"kind3_disabled_on", 3, 1, 1, ODS_DISABLED, 3},
                      FrameCase{"kind3_vertical_on", 3, 0, 1, 0, 2}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST_F(ButtonExTest, OnScreenItTakesTheSizeOfOneFrameAndShowsItsState) {
    VOK_ButtonEx button;
    ASSERT_TRUE(button.SubclassDlgItem(10, &dialog));
    // Subclassing made the push button owner-drawn, so DrawItem does all of its painting.
    EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    button.m_nFrameKind = 1;
    button.m_bHorizontal = 1;
    // The strip holds three frames of 120 by 37. The window is then expected to take one frame's
    // size, which may need event processing, hence the wait.
    ASSERT_TRUE(button.SetBitmap(test::BitmapOf(test::Strip(360, 37, FramesOf(1)))));
    HWND h = button.GetSafeHwnd();
    EXPECT_EQ(test::ClientPixel(h, 3, 3), kFrames[0]);
    EXPECT_TRUE(test::WaitUntil([&] {
        CRect r;
        button.GetWindowRect(&r);
        return r.Width() == 120 && r.Height() == 37;
    }));

    QWidget* w = ClientWidget(h);
    QPointF at(60, 18);
    // Press and release are sent straight to the client widget, bypassing the window system, and
    // each is checked by grabbing the widget right after.
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    EXPECT_EQ(test::ClientPixel(h, 60, 18), kFrames[1]);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
    EXPECT_EQ(test::ClientPixel(h, 60, 18), kFrames[0]);

    // Disabling alone, with no press, switches to frame 2.
    button.EnableWindow(FALSE);
    EXPECT_EQ(test::ClientPixel(h, 60, 18), kFrames[2]);
}

TEST_F(ButtonExTest, TransparentModeLeavesTheKeyColourUndrawn) {
    VOK_ButtonEx button;
    ASSERT_TRUE(button.SubclassDlgItem(10, &dialog));
    button.m_nFrameKind = 0;
    button.m_bHorizontal = 1;
    QImage strip = test::Strip(80, 20, FramesOf(0));
    // One key-colour pixel inside frame 0, while its right neighbour keeps frame 0's colour.
    strip.setPixelColor(5, 5, QColor(255, 0, 255));
    ASSERT_TRUE(button.SetBitmap(test::BitmapOf(strip)));
    // Transparency is not on yet, so the key colour is painted like any other.
    EXPECT_EQ(DrawnPixel(button, 0), kMagenta);
    button.m_bTransparent = 1;
    button.m_crTransparent = kMagenta;
    EXPECT_EQ(DrawnPixel(button, 0), RGB(255, 255, 255));
    EXPECT_EQ(DrawnPixel(button, 0, 6, 5), Ref(kFrames[0]));
}

TEST_F(ButtonExTest, AButtonDisabledWhenAttachedIsHidden) {
    VOK_ButtonEx disabled, enabled;
    // Item 15 is created with WS_DISABLED, and attaching hides it, while item 10 stays visible.
    ASSERT_TRUE(disabled.SubclassDlgItem(15, &dialog));
    ASSERT_TRUE(enabled.SubclassDlgItem(10, &dialog));
    EXPECT_FALSE(disabled.IsWindowVisible());
    EXPECT_TRUE(enabled.IsWindowVisible());
}

TEST_F(ButtonExTest, ANewStripReleasesTheOldOneAndAFailedOneLeavesNone) {
    VOK_ButtonEx button;
    ASSERT_TRUE(button.SubclassDlgItem(10, &dialog));
    HBITMAP first = test::BitmapOf(test::Strip(80, 20, FramesOf(0)));
    ASSERT_TRUE(button.SetBitmap(first));
    BITMAP bm{};
    // While the button holds the first strip, its handle still describes a bitmap.
    EXPECT_NE(::GetObjectA(first, sizeof(bm), &bm), 0);
    ASSERT_TRUE(button.SetBitmap(test::BitmapOf(test::Strip(60, 30, FramesOf(0)))));
    // The handle no longer names the first strip (its number may already name another object).
    bm = BITMAP{};
    ::GetObjectA(first, sizeof(bm), &bm);
    EXPECT_FALSE(bm.bmWidth == 80 && bm.bmHeight == 20);
    // A null handle makes SetBitmap fail and leaves no memory bitmap, so drawing leaves the white
    // canvas untouched.
    EXPECT_FALSE(button.SetBitmap(nullptr));
    EXPECT_EQ(button.m_pMemBm, nullptr);
    EXPECT_EQ(DrawnPixel(button, 0), RGB(255, 255, 255));
}

} // namespace
