// The group box: its title text and place, the frame behind it, its styles and setters.
#include "client/controls/XPGroupBox.h"
#include "platform/framework/QtBridge.h"
#include "tests/client/controls/TestResources.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace qvpn;

// Three distinct colours, set in SetUp, so a pixel shows whether it belongs to the frame, the
// title background or the body.
const QColor kFrame(255, 0, 0), kTitleBack(0, 255, 0), kBody(0, 0, 255);

class XPGroupBoxTest : public ::testing::Test {
protected:
    // Item 11 of dialog template 9300 becomes the box. The setters return the box, so they chain.
    void SetUp() override {
        test::AddTestResources();
        ASSERT_TRUE(dialog.Create(9300));
        ASSERT_TRUE(box.SubclassDlgItem(11, &dialog));
        box.SetFrameColor(RGB(255, 0, 0)).SetFillColors(RGB(0, 255, 0), RGB(0, 0, 255));
        box.GetClientRect(&client);
    }
    void TearDown() override { dialog.DestroyWindow(); }
    QImage Shot() { return ClientWidget(box.GetSafeHwnd())->grab().toImage(); }
    // Measures the title in the box's own title font and puts the DC's old font back afterwards.
    CSize TitleExtent() {
        CClientDC dc(&box);
        CFont* old = dc.SelectObject(&box.m_fontTitle);
        CSize size = dc.GetTextExtent(box.m_strTitle);
        dc.SelectObject(old);
        return size;
    }
    CDialog dialog;
    CXPGroupBox box;
    CRect client;
};

TEST_F(XPGroupBoxTest, TheDialogTextBecomesTheTitleWithOneSpaceOnEachSide) {
    // A grab first, so the box has painted before its title is read. The last check shows that a
    // box with no window keeps an empty title.
    Shot();
    EXPECT_EQ(box.m_strTitle, KSTR(" 연결 상태 정보 "));
    EXPECT_TRUE(box.GetStyle() & BS_ICON);
    box.SetTitle("abc");
    EXPECT_EQ(box.m_strTitle, CString(" abc "));
    box.SetTitle("x");
    EXPECT_EQ(box.m_strTitle, CString(" x "));

    CXPGroupBox unattached;
    unattached.SetTitle("abc");
    EXPECT_TRUE(unattached.m_strTitle.IsEmpty());
}

// align is passed to SetTitleAlignment, and stored is the m_nAlign it must give. Out-of-range 5
// falls back to 0.
struct AlignCase {
    const char* name;
    int align;
    int stored;
};

class XPGroupBoxAlignTest : public XPGroupBoxTest, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(XPGroupBoxAlignTest, TheTitleSitsOnTheFrameLineWhichItBlanks) {
    const AlignCase& c = GetParam();
    box.SetTitleAlignment(c.align);
    EXPECT_EQ(box.m_nAlign, c.stored);
    QImage shot = Shot();
    CSize title = TitleExtent();
    CRect r = client;
    r.DeflateRect(1, 1);
    // The title starts 10 pixels in from the left or right edge of the frame rectangle, one pixel
    // inside the client, or is centred. For a 200-pixel client and a 60-pixel title, centring
    // gives 1 + (198 - 60) / 2 = 70.
    int left = c.stored == 0   ? r.left + 10
               : c.stored == 1 ? r.left + (r.Width() - title.cx) / 2
                               : r.right - 10 - title.cx;
    int right = left + title.cx;
    // The frame line runs through the middle of the title's height. The title background covers it
    // from r.top down to the title's height.
    int line = r.top + title.cy / 2;
    EXPECT_EQ(shot.pixelColor(left - 2, line), kFrame);
    EXPECT_EQ(shot.pixelColor(left + 1, line), kTitleBack);  // the leading space
    EXPECT_EQ(shot.pixelColor(right - 2, line), kTitleBack); // the trailing space
    EXPECT_EQ(shot.pixelColor(right + 2, line), kFrame);
    EXPECT_EQ(shot.pixelColor(left + 1, r.top), kTitleBack);
    EXPECT_NE(shot.pixelColor(left + 1, r.top + title.cy + 1), kTitleBack);
}

INSTANTIATE_TEST_SUITE_P(Alignments, XPGroupBoxAlignTest,
                         ::testing::Values(AlignCase{"left", 0, 0}, AlignCase{"centre", 1, 1},
                                           AlignCase{"right", 2, 2}, AlignCase{"five_is_left", 5, 0}),
                         [](const ::testing::TestParamInfo<AlignCase>& info) {
                             return std::string(info.param.name);
                         });

// With no title, the frame's top and left sides lie one pixel into the client.
TEST_F(XPGroupBoxTest, WithoutATitleTheFrameStartsAtTheTop) {
    box.SetWindowText("");
    QImage shot = Shot();
    EXPECT_TRUE(box.m_strTitle.IsEmpty());
    EXPECT_EQ(shot.pixelColor(client.Width() / 2, 1), kFrame);
    EXPECT_EQ(shot.pixelColor(1, client.Height() / 2), kFrame);
}

TEST_F(XPGroupBoxTest, TheSecondStyleFillsATitleBandAboveTheBody) {
    box.SetBoxStyle(1);
    QImage shot = Shot();
    CSize title = TitleExtent();
    // In style 1, a band filled with the title colour sits on top, and the body frame starts 4
    // pixels below the title's text height.
    int bodyTop = 1 + title.cy + 4;
    EXPECT_EQ(shot.pixelColor(client.Width() - 20, 3), kTitleBack);
    EXPECT_EQ(shot.pixelColor(client.Width() / 2, bodyTop), kFrame);
    EXPECT_EQ(shot.pixelColor(client.Width() / 2, bodyTop + 3), kBody);
    // Square lower corners.
    EXPECT_EQ(shot.pixelColor(1, client.Height() - 2), kFrame);
    EXPECT_EQ(shot.pixelColor(3, client.Height() - 4), kBody);
}

TEST_F(XPGroupBoxTest, TheFontSettersChangeTheTitleFontAndChain) {
    // Bold maps any nonzero value to weight 700 and FALSE to 400. SetFillColor sets both the title
    // and body backgrounds, and each font setter also rebuilds m_fontTitle.
    EXPECT_EQ(&box.SetTitleColor(RGB(16, 140, 231)).SetTitleBold(TRUE).SetFillColor(RGB(255, 255, 255)),
              &box);
    EXPECT_EQ(box.m_lfTitle.lfWeight, 700);
    EXPECT_EQ(box.m_crTitleText, RGB(16, 140, 231));
    EXPECT_EQ(box.m_crTitleBack, RGB(255, 255, 255));
    EXPECT_EQ(box.m_crBodyBack, RGB(255, 255, 255));
    box.SetTitleBold(FALSE);
    EXPECT_EQ(box.m_lfTitle.lfWeight, 400);
    box.SetTitleBold(5);
    EXPECT_EQ(box.m_lfTitle.lfWeight, 700);
    LOGFONTA made{};
    box.m_fontTitle.GetLogFont(&made);
    EXPECT_EQ(made.lfWeight, 700);

    box.SetTitleFaceName("A face name that is much longer than thirty-one bytes", DEFAULT_CHARSET);
    // Face names are cut to 31 bytes: the 32-byte LOGFONT field less its terminator.
    EXPECT_EQ(std::strlen(box.m_lfTitle.lfFaceName), 31u);
    box.SetTitleItalic(TRUE).SetTitleUnderline(TRUE);
    box.m_fontTitle.GetLogFont(&made);
    EXPECT_TRUE(made.lfItalic);
    EXPECT_TRUE(made.lfUnderline);
    box.SetTitlePointSize(20);
    // lfHeight may be negative for a character height, hence the absolute values.
    int big = std::abs(box.m_lfTitle.lfHeight);
    box.SetTitlePointSize(10);
    EXPECT_GT(big, std::abs(box.m_lfTitle.lfHeight));
}

} // namespace
