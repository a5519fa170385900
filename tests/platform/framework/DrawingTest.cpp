// Drawing: fills, copies, shapes, regions, clipping and text boxes, checked by pixels.
#include "platform/framework/Afx.h"
#include "platform/framework/GdiInternal.h"
#include "tests/support/GuiApp.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Pure primary colours, so a pixel read back compares exactly with the colour drawn; white is the
// Canvas background, so any pixel that is not white counts as ink.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A memory DC with a white bitmap selected.
class Canvas {
public:
    // GuiApp runs first so a Qt application exists before any DC or bitmap is made; the bitmap is
    // selected into the memory DC so drawing lands in it, then painted white so every test starts
    // from the same background.
    Canvas(int w, int h) : width(w), height(h) {
        qvpn::test::GuiApp();
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, w, h);
        old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, w, h, kWhite);
    }
    // Puts back the bitmap the DC held before; this runs before the members are destroyed, so the
    // canvas bitmap is no longer selected in dc when bitmap and dc go.
    ~Canvas() { dc.SelectObject(old); }
    // The pixel whatever the clip (GetPixel itself refuses pixels outside it, as on Windows).
    COLORREF At(int x, int y) {
        // The DC state is saved first so the caller's clip region comes back exactly after the
        // read.
        int saved = dc.SaveDC();
        dc.SelectClipRgn(nullptr);
        // The origin is set to zero so x and y are device pixels; the previous origin is put back
        // right after the read.
        CPoint org = dc.SetWindowOrg(0, 0);
        COLORREF c = dc.GetPixel(x, y);
        dc.SetWindowOrg(org);
        dc.RestoreDC(saved);
        return c;
    }
    // The box of pixels that differ from `back`, as (left, top, right, bottom) exclusive.
    CRect Ink(COLORREF back = kWhite) {
        // The box starts inverted (left = width, right = 0), so the first differing pixel sets all
        // four sides; with no ink it stays inverted, which IsRectEmpty reports as empty. One ink
        // pixel at (3, 4) gives (3, 4, 4, 5).
        CRect box(width, height, 0, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) != back) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }
    // Bound the pixel scan in Ink.
    int width, height;
    CDC dc;
    CBitmap bitmap;
    // The bitmap the DC held before the canvas bitmap was selected, restored by the destructor.
    CBitmap* old = nullptr;
};

TEST(DrawingTest, FillSolidRectFillsExactlyItsRectangleAndSetsTheBackColour) {
    Canvas c(40, 30);
    // This covers x 5..14 and y 6..9, because right and bottom are exclusive: (15, 9) and (14, 10)
    // stay white.
    c.dc.FillSolidRect(5, 6, 10, 4, kRed);
    EXPECT_EQ(c.At(5, 6), kRed);
    EXPECT_EQ(c.At(14, 9), kRed);
    EXPECT_EQ(c.At(15, 9), kWhite);
    EXPECT_EQ(c.At(14, 10), kWhite);
    EXPECT_EQ(c.At(4, 6), kWhite);
    // FillSolidRect leaves the DC's back colour set to the fill colour.
    EXPECT_EQ(c.dc.GetBkColor(), kRed);
}

TEST(DrawingTest, SelectObjectAnswersThePreviousObjectAndBitBltCopies) {
    Canvas c(20, 20);
    CDC src;
    src.CreateCompatibleDC(&c.dc);
    CBitmap strip;
    strip.CreateCompatibleBitmap(&c.dc, 8, 4);
    // A new memory DC's first SelectObject hands back the bitmap it held before, which is a
    // different object from strip.
    CBitmap* first = src.SelectObject(&strip);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->m_hObject, strip.m_hObject);
    src.FillSolidRect(0, 0, 4, 4, kRed);
    src.FillSolidRect(4, 0, 4, 4, kGreen);
    // Selecting `first` again answers strip, which proves SelectObject returns the previous
    // object; strip is then reselected so src has content for the blits.
    EXPECT_EQ(src.SelectObject(first)->m_hObject, strip.m_hObject);
    src.SelectObject(&strip);
    // The source columns 4..7 are the green half, so device pixels (2, 3) to (5, 6) turn green and
    // (6, 6) is untouched.
    c.dc.BitBlt(2, 3, 4, 4, &src, 4, 0, SRCCOPY);
    EXPECT_EQ(c.At(2, 3), kGreen);
    EXPECT_EQ(c.At(5, 6), kGreen);
    EXPECT_EQ(c.At(6, 6), kWhite);
    // Stretching the 8x4 source to 8x8 keeps the width 1:1 and doubles the height, so columns
    // 10..13 come from red columns 0..3 and columns 14..17 from green.
    c.dc.StretchBlt(10, 10, 8, 8, &src, 0, 0, 8, 4, SRCCOPY);
    EXPECT_EQ(c.At(10, 10), kRed);
    EXPECT_EQ(c.At(13, 17), kRed);
    EXPECT_EQ(c.At(14, 17), kGreen);
    BITMAP bm{};
    ASSERT_TRUE(strip.GetBitmap(&bm));
    EXPECT_EQ(bm.bmWidth, 8);
    EXPECT_EQ(bm.bmHeight, 4);
    // The original bitmap goes back so strip is not selected when it is destroyed.
    src.SelectObject(first);
}

TEST(DrawingTest, TransparentBltLeavesTheKeyColourUndrawn) {
    Canvas c(30, 30);
    c.dc.FillSolidRect(0, 0, 30, 30, kGreen);
    CDC src;
    src.CreateCompatibleDC(&c.dc);
    CBitmap art;
    art.CreateCompatibleBitmap(&c.dc, 6, 6);
    CBitmap* old = src.SelectObject(&art);
    // The source is all key colour except a red 2x2 block at (2, 2).
    src.FillSolidRect(0, 0, 6, 6, kMagenta);
    src.FillSolidRect(2, 2, 2, 2, kRed);
    c.dc.TransparentBlt(0, 0, 6, 6, &src, 0, 0, 6, 6, kMagenta);
    EXPECT_EQ(c.At(0, 0), kGreen);
    EXPECT_EQ(c.At(2, 2), kRed);
    EXPECT_EQ(c.At(5, 5), kGreen);
    // Stretched to twice the size, the key stays out at every pixel.
    c.dc.TransparentBlt(10, 10, 12, 12, &src, 0, 0, 6, 6, kMagenta);
    EXPECT_EQ(c.At(10, 10), kGreen);
    // At twice the size, source pixels (2, 2) to (3, 3) cover destination 14..17, so (14, 14) and
    // (17, 17) are red; (18, 18) comes from source (4, 4), which is magenta, so the green stays.
    EXPECT_EQ(c.At(14, 14), kRed);
    EXPECT_EQ(c.At(17, 17), kRed);
    EXPECT_EQ(c.At(18, 18), kGreen);
    src.SelectObject(old);
}

TEST(DrawingTest, RoundRectDrawsAnOutlineWithRoundCornersAndNoFillWithTheNullBrush) {
    Canvas c(80, 60);
    CPen pen(PS_SOLID, 1, kBlack);
    CPen* oldPen = c.dc.SelectObject(&pen);
    c.dc.SelectStockObject(NULL_BRUSH);
    // Right and bottom bounds are exclusive, so the outline runs along x = 10 and x = 60 and y =
    // 10 and y = 40, with 10x10 elliptical corners; the null brush leaves the inside untouched.
    c.dc.RoundRect(10, 10, 61, 41, 10, 10);
    EXPECT_EQ(c.At(35, 10), kBlack); // top edge
    EXPECT_EQ(c.At(35, 40), kBlack); // bottom edge, one inside the right/bottom bound
    EXPECT_EQ(c.At(10, 25), kBlack);
    EXPECT_EQ(c.At(60, 25), kBlack);
    EXPECT_EQ(c.At(35, 41), kWhite);
    EXPECT_EQ(c.At(61, 25), kWhite);
    EXPECT_EQ(c.At(10, 10), kWhite); // the corner is rounded off
    EXPECT_EQ(c.At(35, 25), kWhite); // not filled
    c.dc.SelectObject(oldPen);
}

TEST(DrawingTest, AnEllipseRemovedFromACornerSquareRoundsTheCorner) {
    Canvas c(30, 30);
    CRgn shape, corner, ellipse;
    shape.CreateRectRgn(0, 0, 30, 30);
    corner.CreateRectRgn(0, 0, 7, 7);
    // The ellipse is centred at (7, 7) with radius 7, so taking it from the 7x7 corner square
    // leaves only the sliver outside the arc near (0, 0).
    ellipse.CreateEllipticRgn(0, 0, 14, 14);
    EXPECT_NE(corner.CombineRgn(&corner, &ellipse, RGN_DIFF), NULLREGION);
    // Removing that sliver from the full square leaves a shape that is no longer a rectangle,
    // hence COMPLEXREGION.
    EXPECT_EQ(shape.CombineRgn(&shape, &corner, RGN_DIFF), COMPLEXREGION);
    CBrush red(kRed);
    c.dc.FillRgn(&shape, &red);
    // (1, 1) is about 8.5 from the ellipse centre, so it lies in the removed sliver; (5, 5) is
    // about 2.8 from the centre, inside the ellipse, so it stays in the shape.
    EXPECT_EQ(c.At(0, 0), kWhite);
    EXPECT_EQ(c.At(1, 1), kWhite);
    EXPECT_EQ(c.At(5, 5), kRed);
    EXPECT_EQ(c.At(7, 0), kRed);
    EXPECT_EQ(c.At(29, 29), kRed);
    EXPECT_FALSE(shape.PtInRegion(0, 0));
    EXPECT_TRUE(shape.PtInRegion(6, 6));
    CRgn both;
    // Created as an empty region so there is a region object to receive the combined result.
    both.CreateRectRgn(0, 0, 0, 0);
    // The corner now holds only points outside the ellipse, so the intersection is empty while the
    // union reaches (0, 0).
    EXPECT_EQ(both.CombineRgn(&corner, &ellipse, RGN_AND), NULLREGION);
    EXPECT_NE(both.CombineRgn(&corner, &ellipse, RGN_OR), NULLREGION);
    EXPECT_TRUE(both.PtInRegion(0, 0));
}

TEST(DrawingTest, ClippingLimitsDrawingAndSaveDcRestoresIt) {
    Canvas c(40, 40);
    int saved = c.dc.SaveDC();
    c.dc.IntersectClipRect(10, 10, 30, 30);
    // The excluded hole lies inside the clip, so the clip box still reports the outer bounds (10,
    // 10, 30, 30).
    c.dc.ExcludeClipRect(15, 15, 20, 20);
    CRect box;
    c.dc.GetClipBox(&box);
    EXPECT_EQ(box, CRect(10, 10, 30, 30));
    c.dc.FillSolidRect(0, 0, 40, 40, kRed);
    EXPECT_EQ(c.At(9, 9), kWhite);
    EXPECT_EQ(c.At(10, 10), kRed);
    EXPECT_EQ(c.At(29, 29), kRed);
    EXPECT_EQ(c.At(30, 30), kWhite);
    // (17, 17) falls in the excluded 15..19 hole.
    EXPECT_EQ(c.At(17, 17), kWhite);
    // RestoreDC drops both clip changes, so the green fill reaches (0, 0).
    c.dc.RestoreDC(saved);
    c.dc.FillSolidRect(0, 0, 5, 5, kGreen);
    EXPECT_EQ(c.At(0, 0), kGreen);
    CRgn region;
    region.CreateRectRgn(0, 30, 10, 40);
    // SelectClipRgn replaces the clip rather than intersecting it, so only (0, 30) to (10, 40)
    // gets black and (12, 25) keeps the earlier red.
    c.dc.SelectClipRgn(&region);
    c.dc.FillSolidRect(0, 0, 40, 40, kBlack);
    EXPECT_EQ(c.At(5, 35), kBlack);
    EXPECT_EQ(c.At(5, 25), kWhite);
    EXPECT_EQ(c.At(12, 25), kRed);
    // A null region removes the clip, so the clip box becomes the whole 40x40 bitmap.
    c.dc.SelectClipRgn(nullptr);
    c.dc.GetClipBox(&box);
    EXPECT_EQ(box, CRect(0, 0, 40, 40));
}

TEST(DrawingTest, WindowOriginShiftsLogicalCoordinates) {
    Canvas c(20, 20);
    // With the origin at (10, 10), logical (10, 10) maps to device (0, 0).
    c.dc.SetWindowOrg(10, 10);
    c.dc.FillSolidRect(10, 10, 2, 2, kRed);
    // GetPixel takes logical coordinates too, so it reads the same device pixel.
    EXPECT_EQ(c.dc.GetPixel(10, 10), kRed);
    c.dc.SetWindowOrg(0, 0);
    EXPECT_EQ(c.At(0, 0), kRed);
    EXPECT_EQ(c.At(2, 2), kWhite);
}

// Only height, weight and face name are set; every other LOGFONT field stays zero. The same CFont
// comes back so it can go straight into SelectObject, and the caller must keep it alive while it
// is selected.
CFont* MakeFont(CFont& font, int height, int weight = FW_NORMAL) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    std::strcpy(lf.lfFaceName, "Arial");
    font.CreateFontIndirect(&lf);
    return &font;
}

TEST(DrawingTest, DrawTextPlacesItsLineByTheAlignmentFlags) {
    struct Case {
        const char* name;
        UINT format;
        // Each flag turns on the matching position check below.
        bool left, hcentre, right, vcentre;
    };
    const Case cases[] = {
        {"left top", DT_LEFT | DT_SINGLELINE, true, false, false, false},
        {"centre", DT_CENTER | DT_VCENTER | DT_SINGLELINE, false, true, false, true},
        {"right centre", DT_RIGHT | DT_VCENTER | DT_SINGLELINE, false, false, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(120, 40);
        CFont font;
        CFont* old = c.dc.SelectObject(MakeFont(font, -16));
        c.dc.SetBkMode(TRANSPARENT);
        c.dc.SetTextColor(kBlack);
        CRect r(0, 0, 120, 40);
        // Measured with the same font, this bounds the ink width at the end of the loop.
        CSize extent = c.dc.GetTextExtent("MMMM");
        c.dc.DrawText("MMMM", -1, &r, k.format | DT_NOPREFIX);
        CRect ink = c.Ink();
        ASSERT_FALSE(ink.IsRectEmpty());
        if (k.left) {
            EXPECT_LE(ink.left, 3);
        }
        if (k.hcentre) {
            // The centre of the 120-pixel-wide box is 60.
            EXPECT_NEAR((ink.left + ink.right) / 2, 60, 3);
        }
        if (k.right) {
            EXPECT_GE(ink.right, 120 - 3);
        }
        if (k.vcentre) {
            // The centre of the 40-pixel-tall box is 20; the tolerance allows for glyphs that sit
            // off the middle of their cell.
            EXPECT_NEAR((ink.top + ink.bottom) / 2, 20, 4);
        } else {
            // Top-aligned text begins its ink within the upper half of one line's height.
            EXPECT_LE(ink.top, extent.cy / 2);
        }
        EXPECT_LE(ink.Width(), extent.cx + 1);
        c.dc.SelectObject(old);
    }
}

TEST(DrawingTest, DrawTextMeasuresWithCalcRectAndBreaksWords) {
    Canvas c(200, 100);
    CFont font;
    CFont* old = c.dc.SelectObject(MakeFont(font, -12));
    TEXTMETRICA tm{};
    c.dc.GetTextMetrics(&tm);
    CRect one(0, 0, 200, 0);
    // With DT_CALCRECT nothing is drawn; the return value is the height and the rectangle's width
    // is set to the text's width.
    int h = c.dc.DrawText("Quorilan VPN", -1, &one, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(h, tm.tmHeight);
    EXPECT_EQ(one.Width(), c.dc.GetTextExtent("Quorilan VPN").cx);
    CRect narrow(0, 0, 60, 0);
    // At 60 pixels wide the words wrap onto at least two lines, and the computed width never grows
    // past the limit.
    int wrapped = c.dc.DrawText("one two three four", -1, &narrow, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_GE(wrapped, 2 * tm.tmHeight);
    EXPECT_LE(narrow.Width(), 60);
    // An opaque background fills the text box with the back colour.
    c.dc.SetBkMode(OPAQUE);
    c.dc.SetBkColor(kGreen);
    CRect r(0, 50, 200, 100);
    c.dc.DrawText("A&B", -1, &r, DT_LEFT | DT_SINGLELINE);
    EXPECT_EQ(c.At(0, 50), kGreen);
    c.dc.SelectObject(old);
}

TEST(DrawingTest, FontHeightsFollowTheSignRuleAndKoreanFacesMapToNanum) {
    Canvas c(10, 10);
    CFont em, cell;
    c.dc.SelectObject(MakeFont(em, -20));
    TEXTMETRICA a{};
    c.dc.GetTextMetrics(&a);
    c.dc.SelectObject(MakeFont(cell, 20));
    TEXTMETRICA b{};
    c.dc.GetTextMetrics(&b);
    EXPECT_GT(a.tmHeight, 20); // -20: the characters are 20 pixels, the cell is taller
    EXPECT_NEAR(b.tmHeight, 20, 1);
    EXPECT_EQ(qvpn::MapFaceName(QString::fromUtf8("굴림")), QStringLiteral("NanumGothic"));
    // Selecting a stock font takes `em` and `cell` out of the DC before they are destroyed at the
    // end of the scope.
    c.dc.SelectStockObject(SYSTEM_FONT);
}

} // namespace
