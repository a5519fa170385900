// The image check box: its toggle messages, its frames by state and hover, its caption place.
#include "client/controls/VOK_CheckBoxEx.h"
#include "platform/framework/QtBridge.h"
#include "tests/client/controls/TestResources.h"
#include "tests/support/GuiApp.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace qvpn;
using VOK::VOK_Control::VOK_CheckBoxEx;

// One solid colour per frame of a four-frame strip, so one sampled pixel shows which frame is
// drawn. The tests show index 0 for normal, 1 for hover, 2 for checked and 3 for disabled.
const std::vector<QColor> kFrames = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
constexpr UINT kBoxId = 2010;

// Records what the box sends to its parent. Each WM_CHECKBOX_TOGGLED is stored as a (wParam,
// lParam) pair in arrival order, and clicks and double clicks from control kBoxId share one count.
class OwnerDialog : public CDialog {
public:
    OwnerDialog() : CDialog(9300) {}
    std::vector<std::pair<WPARAM, LPARAM>> toggles;
    int commands = 0;
    afx_msg LRESULT OnToggled(WPARAM wParam, LPARAM lParam) {
        toggles.emplace_back(wParam, lParam);
        return 0;
    }
    afx_msg void OnBox() { ++commands; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(OwnerDialog, CDialog)
ON_MESSAGE(WM_CHECKBOX_TOGGLED, &OwnerDialog::OnToggled)
ON_CONTROL(BN_CLICKED, kBoxId, &OwnerDialog::OnBox)
ON_CONTROL(BN_DOUBLECLICKED, kBoxId, &OwnerDialog::OnBox)
END_MESSAGE_MAP()

class CheckBoxExTest : public ::testing::Test {
protected:
    // The bitmap is set before Create and the fields after it. The 52-by-13 strip holds four
    // 13-pixel frames side by side, and m_nLastFrame is the index of the last of them.
    void SetUp() override {
        test::AddTestResources();
        ASSERT_TRUE(dialog.Create(9300));
        // As the main window prepares its boxes.
        ASSERT_TRUE(box.SetBitmap(test::BitmapOf(test::Strip(52, 13, kFrames))));
        box.m_rcCreate = CRect(20, 150, 140, 166);
        ASSERT_TRUE(box.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_NOTIFY | BS_CHECKBOX,
                               box.m_rcCreate, &dialog, kBoxId));
        box.m_nLastFrame = 3;
        box.m_bHorizontal = 1;
        box.ShowWindow(SW_SHOW);
        box.SetWindowText("HHHH");
        box.m_crText = RGB(0, 0, 0);
        hwnd = box.GetSafeHwnd();
    }
    void TearDown() override { dialog.DestroyWindow(); }
    // Moves carry no button of their own, while every other type carries the left button. buttons
    // is the held mask, so a move with Qt::LeftButton acts as a drag.
    void Mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::NoButton) {
        QWidget* w = ClientWidget(hwnd);
        Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    // Point (6, 6) lies inside the first 13-by-13 frame cell, so its colour names the drawn frame.
    QColor FramePixel() { return test::ClientPixel(hwnd, 6, 6); }
    OwnerDialog dialog;
    VOK_CheckBoxEx box;
    HWND hwnd = nullptr;
};

// Though created with BS_CHECKBOX, the box is owner-drawn. Each click flips m_bChecked at once,
// but the toggle messages are posted, so the test must wait for them. Single clicks reach the
// parent as no command.
TEST_F(CheckBoxExTest, EachClickTogglesAndPostsTheNewStateWithItsHandle) {
    EXPECT_EQ(box.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    test::Click(hwnd);
    EXPECT_EQ(box.m_bChecked, 1);
    EXPECT_EQ(FramePixel(), kFrames[2]);
    test::Click(hwnd);
    EXPECT_EQ(box.m_bChecked, 0);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog.toggles.size() == 2; }));
    WPARAM handle = reinterpret_cast<WPARAM>(hwnd);
    EXPECT_EQ(dialog.toggles[0], std::make_pair(handle, LPARAM(1)));
    EXPECT_EQ(dialog.toggles[1], std::make_pair(handle, LPARAM(0)));
    EXPECT_EQ(dialog.commands, 0);
}

TEST_F(CheckBoxExTest, ADoubleClickTogglesOnce) {
    // One double click's press, release, double click and release toggle the box once and reach
    // the parent as one command.
    Mouse(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, QPointF(5, 5));
    Mouse(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, QPointF(5, 5));
    EXPECT_EQ(box.m_bChecked, 1);
    EXPECT_EQ(dialog.commands, 1); // the double click itself, which the parent may ignore
    ASSERT_TRUE(test::WaitUntil([&] { return !dialog.toggles.empty(); }));
    // A second toggle would have been posted with the first.
    dialog.PostMessage(WM_CHECKBOX_TOGGLED, 0, 7);
    // Posted messages arrive in order, so once marker 7 is seen, any second toggle has arrived
    // too. A count of two means one toggle plus the marker.
    ASSERT_TRUE(test::WaitUntil([&] { return dialog.toggles.back().second == 7; }));
    EXPECT_EQ(dialog.toggles.size(), 2u);
}

// Hover shows frame 1 only while unchecked. Checked shows frame 2 with or without hover. Disabled
// shows frame 3 whatever m_bChecked holds, and the tests set that field directly before the next
// paint.
TEST_F(CheckBoxExTest, TheFrameFollowsHoverCheckAndDisabledState) {
    EXPECT_EQ(FramePixel(), kFrames[0]);
    Mouse(QEvent::MouseMove, QPointF(5, 5));
    EXPECT_EQ(box.m_bHover, 1);
    EXPECT_EQ(FramePixel(), kFrames[1]);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(ClientWidget(hwnd), &leave);
    EXPECT_EQ(box.m_bHover, 0);
    EXPECT_EQ(FramePixel(), kFrames[0]);

    box.m_bChecked = 1;
    Mouse(QEvent::MouseMove, QPointF(5, 5));
    EXPECT_EQ(FramePixel(), kFrames[2]);
    QCoreApplication::sendEvent(ClientWidget(hwnd), &leave);
    EXPECT_EQ(FramePixel(), kFrames[2]);

    box.EnableWindow(FALSE);
    EXPECT_EQ(FramePixel(), kFrames[3]);
    box.m_bChecked = 0;
    EXPECT_EQ(FramePixel(), kFrames[3]);
}

// A move with the left button held sets no hover. WM_KILLFOCUS clears hover, and the normal frame
// returns.
TEST_F(CheckBoxExTest, NoHoverStartsWhileTheButtonIsHeldAndFocusLossEndsIt) {
    Mouse(QEvent::MouseMove, QPointF(5, 5), Qt::LeftButton);
    EXPECT_EQ(box.m_bHover, 0);
    Mouse(QEvent::MouseMove, QPointF(5, 5));
    EXPECT_EQ(box.m_bHover, 1);
    box.SendMessage(WM_KILLFOCUS);
    EXPECT_EQ(box.m_bHover, 0);
    EXPECT_EQ(FramePixel(), kFrames[0]);
}

// Columns from x = 13, just past the frame, are scanned for the first pixel that differs from the
// bottom-right corner, which is taken as background. A caption three pixels after the frame starts
// at column 16.
TEST_F(CheckBoxExTest, TheCaptionStartsThreePixelsAfterTheFrame) {
    QImage shot = ClientWidget(hwnd)->grab().toImage();
    QColor blank = shot.pixelColor(shot.width() - 1, shot.height() - 1);
    int first = -1;
    for (int x = 13; x < shot.width() && first < 0; ++x)
        for (int y = 0; y < shot.height(); ++y)
            if (shot.pixelColor(x, y) != blank) {
                first = x;
                break;
            }
    // 13-pixel frames; an upright first glyph begins at most a pixel or two into its cell.
    EXPECT_GE(first, 16);
    EXPECT_LE(first, 18);
}

// In the checked state the box asks for frame 2, which a two-frame strip lacks. m_nFrame still
// becomes 2, and the pixel must not fall back to frame 1.
TEST_F(CheckBoxExTest, AStripWithFewerFramesThanTheStateDrawsNoFrame) {
    VOK_CheckBoxEx two;
    ASSERT_TRUE(two.SetBitmap(test::BitmapOf(test::Strip(26, 13, {kFrames[0], kFrames[1]}))));
    ASSERT_TRUE(two.Create("", WS_CHILD | WS_VISIBLE | BS_NOTIFY | BS_CHECKBOX, CRect(20, 170, 140, 186),
                           &dialog, kBoxId + 1));
    two.m_nLastFrame = 1;
    EXPECT_EQ(test::ClientPixel(two.GetSafeHwnd(), 6, 6), kFrames[0]);
    two.m_bChecked = 1;
    EXPECT_NE(test::ClientPixel(two.GetSafeHwnd(), 6, 6), kFrames[1]);
    EXPECT_EQ(two.m_nFrame, 2);
}

} // namespace
