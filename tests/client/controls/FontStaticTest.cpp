// The label: its style flags, its painting and the immediate redraw after SetLabelText.
#include "client/controls/FontStatic.h"
#include "platform/framework/QtBridge.h"
#include "tests/client/controls/TestResources.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace qvpn;

// A series of SetFontStyle flag bytes applied in order, and the expected value of each style field
// afterwards.
struct StyleCase {
    const char* name;
    std::vector<BYTE> flags;
    BYTE bold, italic, underline, strikeOut, antialias, center, left, right;
};

class FontStaticStyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(FontStaticStyleTest, FlagsOnlySwitchOnAndTheAlignmentIsSetAnew) {
    const StyleCase& c = GetParam();
    CFontStatic label;
    // Each flags byte goes through its own call with the same face, height and colour, so only the
    // flag handling differs between cases.
    for (BYTE flags : c.flags)
        label.SetFontStyle(KSTR("굴림"), 12, RGB(0, 0, 255), flags);
    EXPECT_EQ(label.m_strFace, KSTR("굴림"));
    EXPECT_EQ(label.m_nFontHeight, 12);
    EXPECT_EQ(label.m_crText, RGB(0, 0, 255));
    EXPECT_EQ(label.m_bBold, c.bold);
    EXPECT_EQ(label.m_bItalic, c.italic);
    EXPECT_EQ(label.m_bUnderline, c.underline);
    EXPECT_EQ(label.m_bStrikeOut, c.strikeOut);
    EXPECT_EQ(label.m_bAntialias, c.antialias);
    EXPECT_EQ(label.m_bCenter, c.center);
    EXPECT_EQ(label.m_bLeft, c.left);
    EXPECT_EQ(label.m_bRight, c.right);
}

// bold_stays_bold and attributes show that a later 0x00 leaves attribute flags set;
// centre_then_left shows that 0x00 resets the alignment to left.
INSTANTIATE_TEST_SUITE_P(
    Flags, FontStaticStyleTest,
    ::testing::Values(StyleCase{"bold_left", {0x41}, 1, 0, 0, 0, 0, 0, 1, 0},
                      StyleCase{"bold_stays_bold", {0x01, 0x00}, 1, 0, 0, 0, 0, 0, 1, 0},
                      StyleCase{"centre_wins_over_right", {0xA0}, 0, 0, 0, 0, 0, 1, 0, 0},
                      StyleCase{"right", {0x80}, 0, 0, 0, 0, 0, 0, 0, 1},
                      StyleCase{"centre_then_left", {0x20, 0x00}, 0, 0, 0, 0, 0, 0, 1, 0},
                      StyleCase{"attributes", {0x1E, 0x00}, 0, 1, 1, 1, 1, 0, 1, 0}),
    [](const ::testing::TestParamInfo<StyleCase>& info) { return std::string(info.param.name); });

// Rows and columns where a shot differs from its background colour.
struct Ink {
    // -1 means no ink found; bottom is the last inked row and left the smallest inked column.
    int top = -1, bottom = -1, left = -1;
};
// Scans row by row: the first differing row sets top, every later one moves bottom, and left keeps
// the minimum x; ink only at (5,2) and (3,4) gives top 2, bottom 4, left 3.
Ink InkOf(const QImage& shot, QColor back) {
    Ink ink;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) != back) {
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
                if (ink.left < 0 || x < ink.left)
                    ink.left = x;
            }
    return ink;
}

class FontStaticTest : public ::testing::Test {
protected:
    // The label is static item 14 of dialog 9300, styled with 0x41 and given a yellow background
    // so ink stands out against it.
    void SetUp() override {
        test::AddTestResources();
        ASSERT_TRUE(dialog.Create(9300));
        ASSERT_TRUE(label.SubclassDlgItem(14, &dialog));
        label.SetFontStyle(KSTR("굴림"), 12, RGB(0, 0, 0), 0x41);
        label.m_crBack = RGB(255, 255, 0);
        label.m_bUseBack = 1;
    }
    void TearDown() override { dialog.DestroyWindow(); }
    // Grabs the label's client widget as it renders now, so each shot shows the latest paint.
    QImage Shot() { return ClientWidget(label.GetSafeHwnd())->grab().toImage(); }
    CDialog dialog;
    CFontStatic label;
};

TEST_F(FontStaticTest, ItNotifiesAndFillsWithItsOwnBackground) {
    EXPECT_TRUE(label.GetStyle() & SS_NOTIFY);
    QImage shot = Shot();
    // The bottom-right pixel lies clear of any text, so it shows the fill colour.
    EXPECT_EQ(shot.pixelColor(shot.width() - 1, shot.height() - 1), QColor(255, 255, 0));
    label.m_bUseBack = 0;
    label.Invalidate();
    shot = Shot();
    // With m_bUseBack cleared the fill is the button-face system colour.
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(shot.pixelColor(shot.width() - 1, shot.height() - 1),
              QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
}

TEST_F(FontStaticTest, SetLabelTextShowsOneCentredLineUntilTheNextPaintWraps) {
    const QColor yellow(255, 255, 0);
    label.SetFontStyle(KSTR("굴림"), 12, RGB(0, 0, 0), 0x80); // right-aligned when painted
    label.SetLabelText(KSTR("가나 다라 마바 사아 자차 카타 파하 가나 다라 마바 사아 자차 카타 파하"));
    QImage now = Shot();
    Ink line = InkOf(now, yellow);
    ASSERT_GE(line.top, 0);
    // A span of at most 14 rows holds a single line of the 12-high font.
    EXPECT_LE(line.bottom - line.top, 14); // one line
    // A line middle within 3 pixels of the label's middle shows the line is centred vertically.
    int middle = (line.top + line.bottom) / 2;
    EXPECT_NEAR(middle, now.height() / 2, 3);
    EXPECT_LE(line.left, 2); // left-aligned whatever the fields say

    // A full repaint then wraps the long text, starting from the top.
    label.Invalidate();
    QImage painted = Shot();
    Ink wrapped = InkOf(painted, yellow);
    EXPECT_LE(wrapped.top, 3);                   // from the top
    EXPECT_GT(wrapped.bottom - wrapped.top, 14); // more than one line

    // A short text behaves the same: drawn at the left by SetLabelText, then right-aligned by the
    // repaint, its left edge past the middle.
    label.SetLabelText("a");
    EXPECT_LE(InkOf(Shot(), yellow).left, 2);
    label.Invalidate();
    Ink right = InkOf(Shot(), yellow);
    EXPECT_GT(right.left, painted.width() / 2);
}

} // namespace
