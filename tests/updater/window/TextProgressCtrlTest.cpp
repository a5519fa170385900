// The text progress bar on Qt's offscreen platform: filled widths, texts, repaints.
#include "platform/framework/Afx.h"
#include "platform/framework/QtBridge.h"
#include "tests/support/GuiApp.h"
#include "updater/res/Resource.h"
#include "updater/res/UpdaterResources.h"
#include "updater/window/VOK_TextProgressCtrl.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using VOK::VOK_Control::VOK_TextProgressCtrl;

// Counts its paints.
class CountingBar : public VOK_TextProgressCtrl {
public:
    // Bumped on every paint routed to this bar, so a test can tell whether SetPos caused a
    // repaint.
    int paints = 0;

protected:
    // Counts first and then lets the base class draw, so the pixels grabbed later are the base
    // control's own.
    afx_msg void OnPaint() {
        ++paints;
        VOK_TextProgressCtrl::OnPaint();
    }
    DECLARE_MESSAGE_MAP()
};

// Routes WM_PAINT to CountingBar::OnPaint; without this entry the override would not be reached
// through the message map.
BEGIN_MESSAGE_MAP(CountingBar, VOK_TextProgressCtrl)
ON_WM_PAINT()
END_MESSAGE_MAP()

// The updater's dialog template with two counting bars bound to it.
class BarDialog : public CDialog {
public:
    BarDialog() : CDialog(IDD_DAWNRIG_UPDATE_DIALOG) {}
    CountingBar bar;
    CountingBar other;

protected:
    // Subclasses the template's two progress controls, IDC_PROGRESS_TOTAL as bar and
    // IDC_PROGRESS_FILE as other, so their messages reach CountingBar.
    void DoDataExchange(CDataExchange* dx) override {
        CDialog::DoDataExchange(dx);
        DDX_Control(dx, IDC_PROGRESS_TOTAL, bar);
        DDX_Control(dx, IDC_PROGRESS_FILE, other);
    }
};

constexpr COLORREF kBar = RGB(200, 0, 200);
constexpr COLORREF kBack = RGB(255, 255, 255);

class TextProgressCtrlTest : public testing::Test {
protected:
    void SetUp() override {
        qvpn::test::GuiApp();
        qvpn::AddResourceSet(&qvpn::UpdaterResources());
        ASSERT_TRUE(m_dialog.Create(IDD_DAWNRIG_UPDATE_DIALOG));
        // Gives the bar a 200-pixel client width, so each percent of a 0 to 100 range is two
        // pixels.
        m_dialog.bar.MoveWindow(10, 10, 200, 20);
        for (CountingBar* b : {&m_dialog.bar, &m_dialog.other}) {
            b->m_crBar = kBar;
            b->m_crBack = kBack;
            b->m_crTextOnBack = RGB(0, 0, 0);
            b->m_crTextOnBar = RGB(255, 255, 0);
        }
        qvpn::test::Pump();
    }
    QImage Grab(CWnd& wnd) { return qvpn::ClientWidget(wnd.m_hWnd)->grab().toImage(); }
    // Pixels of the bar colour along the top row (above the text).
    int FilledWidth(CWnd& wnd) {
        QImage image = Grab(wnd);
        int filled = 0;
        // Row 1 holds only bar or background colour, so counting matching pixels there gives the
        // fill edge.
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, 1);
            if (c.red() == 200 && c.green() == 0 && c.blue() == 200)
                ++filled;
        }
        return filled;
    }
    BarDialog m_dialog;
};

TEST_F(TextProgressCtrlTest, FillsItsShareOfTheWidthAndShowsThePercentage) {
    CountingBar& bar = m_dialog.bar;
    CRect client;
    bar.GetClientRect(&client);
    ASSERT_EQ(client.Width(), 200);
    // SetPos returns the previous position, 0 here; 37 of 0 to 100 gives 37 * 200 / 100 = 74
    // pixels.
    EXPECT_EQ(bar.SetPos(37), 0);
    EXPECT_EQ(bar.m_nLastFilled, 74);
    EXPECT_EQ(FilledWidth(bar), 74);
    QImage percentage = Grab(bar);
    // The same bar with the text given explicitly looks the same: the percentage text is "37%".
    bar.SetWindowText("37%");
    bar.UpdateWindow();
    EXPECT_EQ(Grab(bar), percentage);
    char text[8];
    // A 3-byte buffer keeps two characters and the terminator, so "37%" comes back as "37" with a
    // count of 2.
    EXPECT_EQ(bar.SendMessage(WM_GETTEXT, 3, reinterpret_cast<LPARAM>(text)), 2);
    EXPECT_STREQ(text, "37");
    // An empty text falls back to the computed percentage, so the image still matches; "38%"
    // differs, showing the text is what gets drawn.
    bar.SetWindowText("");
    bar.UpdateWindow();
    EXPECT_EQ(Grab(bar), percentage);
    bar.SetWindowText("38%");
    bar.UpdateWindow();
    EXPECT_NE(Grab(bar), percentage);
    bar.SetWindowText("");
}

// One case: range, position, the text the bar should show for it and the expected fill on the
// 200-pixel bar.
struct Share {
    const char* name;
    int lower, upper, pos;
    const char* text;
    int filled; // pixels of 200
};

class TextProgressShares : public TextProgressCtrlTest, public testing::WithParamInterface<Share> {};

TEST_P(TextProgressShares, TextAndWidthFollowThePosition) {
    const Share& s = GetParam();
    CountingBar& bar = m_dialog.bar;
    bar.m_nLower = s.lower;
    bar.m_nUpper = s.upper;
    bar.SetPos(s.pos);
    bar.RedrawWindow();
    EXPECT_EQ(FilledWidth(bar), s.filled);
    QImage byPosition = Grab(bar);
    bar.SetWindowText(s.text);
    bar.UpdateWindow();
    // Setting the expected text must leave the image unchanged, so the text drawn by position
    // equals s.text.
    EXPECT_EQ(Grab(bar), byPosition) << s.text;
}

// 5 of 8 is 62.5%, shown as 62% and 125 pixels; 150 of 100 fills all 200 pixels while reading
// 150%; 150 in 100..300 is 50/200 = 25%, 50 pixels.
INSTANTIATE_TEST_SUITE_P(Positions, TextProgressShares,
                         testing::Values(Share{"overall", 0, 8, 5, "62%", 125},
                                         Share{"full", 0, 100, 100, "100%", 200},
                                         Share{"over", 0, 100, 150, "150%", 200},
                                         Share{"offsetRange", 100, 300, 150, "25%", 50}),
                         [](const testing::TestParamInfo<Share>& info) { return info.param.name; });

TEST_F(TextProgressCtrlTest, RepaintsOnlyWhenTheEdgeMovesAPixel) {
    CountingBar& bar = m_dialog.bar;
    // With 1000 steps over 200 pixels each pixel takes five steps: 100 and 102 give 20 pixels, 105
    // gives 21.
    bar.m_nUpper = 1000;
    bar.SetPos(100);
    int paints = bar.paints;
    bar.SetPos(100);
    bar.SetPos(102); // 20.4 px: still 20
    EXPECT_EQ(bar.paints, paints);
    bar.SetPos(105);
    EXPECT_EQ(bar.paints, paints + 1);
    // The resize resets m_nLastFilled to -1, so the next SetPos repaints at an unchanged position;
    // 105 of 1000 over 100 pixels gives 10.
    bar.MoveWindow(10, 10, 100, 20);
    qvpn::test::Pump();
    EXPECT_EQ(bar.m_nLastFilled, -1);
    paints = bar.paints;
    bar.SetPos(105);
    EXPECT_EQ(bar.paints, paints + 1);
    EXPECT_EQ(bar.m_nLastFilled, 10);
}

TEST_F(TextProgressCtrlTest, EmptyRangeDrawsNothingAndNoWindowStoresNothing) {
    CountingBar& bar = m_dialog.other;
    bar.m_nLower = 0;
    bar.m_nUpper = 0;
    bar.SetPos(0);
    bar.RedrawWindow();
    QImage image = Grab(bar);
    for (int x = 0; x < image.width(); ++x) {
        QColor c = image.pixelColor(x, image.height() / 2);
        EXPECT_FALSE(c.red() == 200 && c.green() == 0 && c.blue() == 200);
    }
    // Never created, so SetPos returns -1 and leaves m_nPos at 0.
    VOK_TextProgressCtrl loose;
    EXPECT_EQ(loose.SetPos(5), -1);
    EXPECT_EQ(loose.m_nPos, 0);
}

} // namespace
