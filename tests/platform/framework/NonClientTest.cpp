// The default hit test of a window that draws its own frame, and what the frame's mouse input
// becomes once the window has answered it. Links the API layer only.
#include "platform/framework/winapi/QtBridge.h"
#include "platform/framework/winapi/WndCore.h"
#include "tests/support/GuiApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace qvpn;

// WM_NCCALCSIZE removes these widths from the window, so window point (2, 60) lands at client
// point (2 - 6, 60 - 30) = (-4, 30).
constexpr int kSide = 6;
constexpr int kTop = 30;

// A frame of kSide pixels with a band of kTop at the top, left to the default hit test unless
// the window claims its frame as client area.
class Frame : public WindowObject {
public:
    // Handles four messages itself and passes everything else to DefWindowProcA, including
    // WM_NCHITTEST while claimFrame is false, so the hit tests below exercise the default.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        // Shrinks the proposed rect rgrc[0] from the window rect to the client rect; for the 200 x
        // 120 window this leaves 188 x 84 starting at (6, 30).
        case WM_NCCALCSIZE: {
            auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
            p->rgrc[0].left += kSide;
            p->rgrc[0].right -= kSide;
            p->rgrc[0].top += kTop;
            p->rgrc[0].bottom -= kSide;
            return 0;
        }
        // Once claimFrame is set, the whole window, frame included, answers as client area.
        case WM_NCHITTEST:
            if (claimFrame)
                return HTCLIENT;
            break;
        case WM_LBUTTONDOWN:
            // lParam is logged as it arrives, so the test can check it was converted to client
            // coordinates.
            seen.push_back("WM_LBUTTONDOWN " + Point(lParam));
            return 0;
        case WM_NCLBUTTONDOWN:
            // wParam carries the code the hit test returned for the press point.
            seen.push_back("WM_NCLBUTTONDOWN " + std::to_string(wParam));
            return 0;
        default:
            break;
        }
        // Relies on SetHandle having stored the handle before any message reaches this point.
        return DefWindowProcA(handle, message, wParam, lParam);
    }
    BOOL PreTranslateMessage(MSG*) override { return FALSE; }
    // Returning true is what lets this object receive WM_NCCALCSIZE.
    bool DrawsOwnFrame() const override { return true; }
    void SetHandle(HWND hwnd) override { handle = hwnd; }
    void PreSubclassWindow() override {}
    void WindowDestroyed() override {}

    static std::string Point(LPARAM lParam) {
        // The GET_ macros read signed halves, so a press left of the client area prints as "-4".
        return std::to_string(GET_X_LPARAM(lParam)) + "," + std::to_string(GET_Y_LPARAM(lParam));
    }

    HWND handle = nullptr;
    bool claimFrame = false;
    std::vector<std::string> seen;
};

HWND CreateFrame(Frame* frame, DWORD style) {
    CreateParams p;
    p.className = "FrameWindow";
    p.style = style;
    // The window is 200 x 120: the right border covers x 194..199 and the bottom border covers y
    // 114..119.
    p.rect = RECT{100, 100, 300, 220};
    p.object = frame;
    return CreateWindowRecord(p, nullptr);
}

struct HitCase {
    const char* name;
    DWORD style;
    // Offset from the window's top-left corner, not from the client area; the test adds the window
    // rect to it.
    POINT at; // in the window
    LRESULT hit;
};

void PrintTo(const HitCase& c, std::ostream* os) {
    *os << c.name;
}

class DefaultHitTest : public ::testing::TestWithParam<HitCase> {
protected:
    void SetUp() override { test::GuiApp(); }
};

// For each case, a window created with the case's style is asked to hit-test a point given
// relative to its top-left corner, and the answer comes from the default hit test because
// claimFrame stays false.
TEST_P(DefaultHitTest, AnswersByTheStyleAndThePlaceInTheFrame) {
    Frame frame;
    HWND h = CreateFrame(&frame, GetParam().style);
    ASSERT_NE(h, nullptr);
    RECT wr;
    ASSERT_TRUE(GetWindowRect(h, &wr));
    // WM_NCHITTEST takes screen coordinates, so the offset is moved by the window's screen
    // position.
    POINT at{wr.left + GetParam().at.x, wr.top + GetParam().at.y};
    EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)), GetParam().hit);
    DestroyWindow(h);
}

// Without WS_THICKFRAME the edges answer HTBORDER; kSizable answers sizing codes at the same
// points.
constexpr DWORD kFixed = WS_POPUP | WS_CAPTION;
constexpr DWORD kSizable = WS_POPUP | WS_CAPTION | WS_THICKFRAME;

INSTANTIATE_TEST_SUITE_P(Frames, DefaultHitTest,
                         ::testing::Values(HitCase{"fixedCaption", kFixed, {100, 15}, HTCAPTION},
                                           HitCase{"fixedLeftBorder", kFixed, {2, 60}, HTBORDER},
                                           HitCase{"fixedRightBorder", kFixed, {197, 60}, HTBORDER},
                                           HitCase{"fixedBottomBorder", kFixed, {100, 117}, HTBORDER},
                                           HitCase{"fixedTopEdge", kFixed, {100, 1}, HTBORDER},
                                           HitCase{"fixedClient", kFixed, {100, 60}, HTCLIENT},
                                           HitCase{"sizableLeft", kSizable, {2, 60}, HTLEFT},
                                           HitCase{"sizableTop", kSizable, {100, 1}, HTTOP},
                                           HitCase{"sizableBottomRight", kSizable, {197, 117}, HTBOTTOMRIGHT},
                                           HitCase{"sizableCaption", kSizable, {100, 15}, HTCAPTION}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sends a Qt press to the window's outer widget, so the press goes through the bridge's hit test
// and message translation.
void PressOnFrame(HWND h, QPoint inWindow) {
    QWidget* outer = WindowWidget(h);
    QPointF screen = outer->mapToGlobal(QPointF(inWindow));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(inWindow), screen, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(outer, &press);
}

// The first press gets HTBORDER and becomes WM_NCLBUTTONDOWN. After claiming, the same point
// becomes WM_LBUTTONDOWN at (-4, 30).
TEST(FrameInput, HtClientOverTheFrameGivesClientMessagesInClientCoordinates) {
    test::GuiApp();
    Frame frame;
    HWND h = CreateFrame(&frame, kFixed);
    ASSERT_NE(h, nullptr);
    PressOnFrame(h, QPoint(2, 60));
    frame.claimFrame = true;
    PressOnFrame(h, QPoint(2, 60));
    EXPECT_EQ(frame.seen, (std::vector<std::string>{"WM_NCLBUTTONDOWN " + std::to_string(HTBORDER),
                                                    "WM_LBUTTONDOWN " + std::to_string(2 - kSide) + "," +
                                                        std::to_string(60 - kTop)}));
    DestroyWindow(h);
}

} // namespace
