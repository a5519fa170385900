// The skinned frame: its painting, shape, size limit, caption buttons and keys.
#include "client/controls/SkinDlg.h"
#include "platform/framework/QtBridge.h"
#include "tests/client/controls/TestResources.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace qvpn;
using test::SkinColor;

// Message posted by Settle; its handler only counts, marking how far the window's queue has been
// handled.
constexpr UINT WM_TEST_MARK = WM_APP + 7;

// Test window exposing CSkinDlg's internal state through accessors and counting WM_CLOSE and
// marker messages.
class SkinWindow : public CSkinDlg {
public:
    int closes = 0;
    int marks = 0;
    bool keepOnClose = true;
    // Runs from the event loop after OnInitDialog returns, which under DoModal is inside the modal
    // loop.
    std::function<void(SkinWindow&)> onInit;

    int Pressed() const { return m_nPressed; }
    HBITMAP CloseImage() const { return m_hCloseImage; }
    HBITMAP MinImage() const { return m_hMinImage; }
    HBITMAP Skin(int index) const { return SkinBitmap(index); }
    HICON CaptionIcon() const { return m_hCaptionIcon; }
    // Icon(set) reads the second entry of icon set set; CaptionIcon is expected to be Icon(0) when
    // active and Icon(1) when inactive.
    HICON Icon(int set) const { return m_skin.hIcon[set][1]; }
    COLORREF CaptionText() const { return m_crCaptionText; }
    HBRUSH ControlBrush() const { return static_cast<HBRUSH>(m_brCtl.GetSafeHandle()); }
    // GetCaptionButtonRects fills both rectangles and each accessor keeps one; the tests use their
    // centres as screen points.
    CRect Close() const {
        CRect close, minimize;
        GetCaptionButtonRects(close, minimize);
        return close;
    }
    CRect Minimize() const {
        CRect close, minimize;
        GetCaptionButtonRects(close, minimize);
        return minimize;
    }
    // A point on the caption 25 pixels below the window top and midway across, clear of both
    // buttons.
    CPoint CaptionMiddle() const {
        CRect w;
        GetWindowRect(&w);
        return CPoint(w.left + w.Width() / 2, w.top + 25);
    }

protected:
    // The base runs first so the skin is set up; onInit is deferred with a zero timer so it runs
    // once the dialog is up.
    BOOL OnInitDialog() override {
        CSkinDlg::OnInitDialog();
        if (onInit)
            QTimer::singleShot(0, [this] { onInit(*this); });
        return TRUE;
    }
    // Counts every WM_CLOSE; only with keepOnClose false does the base close the window, so by
    // default the window stays open.
    afx_msg void OnClose() {
        ++closes;
        if (!keepOnClose)
            CSkinDlg::OnClose();
    }
    afx_msg LRESULT OnMark(WPARAM, LPARAM) {
        ++marks;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SkinWindow, CSkinDlg)
ON_WM_CLOSE()
ON_MESSAGE(WM_TEST_MARK, &SkinWindow::OnMark)
END_MESSAGE_MAP()

// A mouse event on the frame at a screen point.
void FrameMouse(HWND hwnd, QEvent::Type type, CPoint screen, Qt::MouseButtons buttons = Qt::NoButton) {
    QWidget* frame = WindowWidget(hwnd);
    QPointF global(screen.x, screen.y);
    QPointF local = frame->mapFromGlobal(global);
    // Presses and releases name the left button; buttons is the state after the event, so a
    // release passes NoButton.
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &e);
}

// A move comes first, as a real pointer's does, so hover state is set before the press.
void Press(HWND hwnd, CPoint at) {
    FrameMouse(hwnd, QEvent::MouseMove, at);
    FrameMouse(hwnd, QEvent::MouseButtonPress, at, Qt::LeftButton);
}

// The move before the release keeps the left button held, as in a drag; the release then reports
// no buttons.
void Release(HWND hwnd, CPoint at) {
    FrameMouse(hwnd, QEvent::MouseMove, at, Qt::LeftButton);
    FrameMouse(hwnd, QEvent::MouseButtonRelease, at);
}

// Waits until every message posted so far has been handled.
void Settle(SkinWindow& window) {
    // Posted messages are handled in order, so once the marker is counted, anything posted
    // earlier, such as a WM_CLOSE, has been handled too.
    int before = window.marks;
    window.PostMessage(WM_TEST_MARK);
    ASSERT_TRUE(test::WaitUntil([&] { return window.marks > before; }));
}

QImage Frame(HWND hwnd) {
    return WindowWidget(hwnd)->grab().toImage();
}

QColor FramePixel(HWND hwnd, CPoint screen) {
    QWidget* frame = WindowWidget(hwnd);
    // The screen point is mapped into the frame widget, and the pixel is read from a fresh grab.
    QPoint local = frame->mapFromGlobal(QPoint(screen.x, screen.y));
    return Frame(hwnd).pixelColor(local);
}

class SkinDlgTest : public ::testing::Test {
protected:
    // The window is created from template 102 but not shown; rect keeps its screen rectangle for
    // the tests.
    void SetUp() override {
        test::AddTestResources();
        ASSERT_TRUE(window.Create(102));
        hwnd = window.GetSafeHwnd();
        window.GetWindowRect(&rect);
    }
    void TearDown() override {
        if (::IsWindow(hwnd))
            window.DestroyWindow();
    }
    SkinWindow window;
    HWND hwnd = nullptr;
    CRect rect;
};

TEST_F(SkinDlgTest, EveryFrameBitmapIsPaintedInItsPlace) {
    QImage frame = Frame(hwnd);
    int W = rect.Width(), H = rect.Height();
    struct Spot {
        const char* name;
        int x, y;
        QColor colour;
    };
    // Window-relative pixels, each expected to show the colour SkinColor gives for one skin
    // bitmap; the close button's middle column is W - 10 - 13, left of the 10-wide right caption
    // piece, and minimize's is 26 further left.
    const Spot spots[] = {
        {"caption left, below the icon", 2, 35, SkinColor(SKIN_CAPTION_LEFT)},
        {"caption middle", W / 2, 38, SkinColor(SKIN_CAPTION_CENTER)},
        {"caption right", W - 3, 30, SkinColor(SKIN_CAPTION_RIGHT)},
        {"left border", 3, H / 2, SkinColor(SKIN_FRAME_LEFT)},
        {"right border", W - 3, H / 2, SkinColor(SKIN_FRAME_RIGHT)},
        {"bottom border", W / 2, H - 3, SkinColor(SKIN_FRAME_BOTTOM)},
        {"bottom-left corner", 14, H - 3, SkinColor(SKIN_FRAME_LEFT_BOTTOM)},
        {"bottom-right corner", W - 14, H - 3, SkinColor(SKIN_FRAME_RIGHT_BOTTOM)},
        {"close button", W - 10 - 13, 9, SkinColor(SKIN_BUTTON_CLOSE)},
        {"minimize button", W - 10 - 26 - 13, 9, SkinColor(SKIN_BUTTON_MIN)},
        {"icon, scaled to 24 pixels at (5, 5)", 27, 27, QColor(255, 128, 0)},
        {"next to the icon", 30, 3, SkinColor(SKIN_CAPTION_CENTER)},
    };
    for (const Spot& s : spots)
        EXPECT_EQ(frame.pixelColor(s.x, s.y), s.colour) << s.name;
    CRect client;
    window.GetClientRect(&client);
    QPoint origin = ClientWidget(hwnd)->mapTo(WindowWidget(hwnd), QPoint(0, 0));
    EXPECT_EQ(frame.pixelColor(origin.x() + 1, origin.y() + client.Height() - 2), QColor(254, 254, 254));
    // The client area starts below the caption bitmap and inside the borders.
    EXPECT_GE(origin.y(), 40 - 22 - 4);
    EXPECT_GE(origin.x(), 10 - 4);
    EXPECT_LE(origin.x() + client.Width(), W - (10 - 4));
}

// The client area inside the window: left, top, right and bottom insets.
CRect Insets(CWnd& wnd) {
    // Works in screen coordinates: the client rectangle is moved to the screen, and each inset is
    // the gap between matching edges of the two rectangles.
    CRect window, client;
    wnd.GetWindowRect(&window);
    wnd.GetClientRect(&client);
    wnd.ClientToScreen(&client);
    return CRect(client.left - window.left, client.top - window.top, window.right - client.right,
                 window.bottom - client.bottom);
}

TEST_F(SkinDlgTest, TheClientAreaIsTheSystemsOneGrownByTheSkinsBorders) {
    CDialog plain(102);
    ASSERT_TRUE(plain.Create(102));
    CRect system = Insets(plain), skinned = Insets(window);
    plain.DestroyWindow();
    // The skinned insets are the plain dialog's plus the skin's widths, 40 at the top, 10 at the
    // sides and 17 at the bottom, less the system frame and caption; with SM_CXFRAME 4 the left
    // inset grows by 6.
    int frame = GetSystemMetrics(SM_CXFRAME);
    EXPECT_EQ(skinned.top, system.top + 40 - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYFRAME));
    EXPECT_EQ(skinned.left, system.left + 10 - frame);
    EXPECT_EQ(skinned.right, system.right + 10 - frame);
    EXPECT_EQ(skinned.bottom, system.bottom + 17 - frame);
}

TEST_F(SkinDlgTest, OnlyTheTopCornersAreRoundAndTheWindowKeepsItsMinimumSize) {
    QRegion mask = WindowWidget(hwnd)->mask();
    int W = rect.Width(), H = rect.Height();
    // Both top corners are cut, while (3,3) and (W - 4,3) are inside, so the cut is a curve and
    // not a square notch; the bottom corners stay square.
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(1, 1)));
    EXPECT_TRUE(mask.contains(QPoint(3, 3))); // round, not cut square
    EXPECT_TRUE(mask.contains(QPoint(7, 0)));
    EXPECT_FALSE(mask.contains(QPoint(W - 1, 0)));
    EXPECT_TRUE(mask.contains(QPoint(W - 4, 3)));
    EXPECT_TRUE(mask.contains(QPoint(0, H - 1)));
    EXPECT_TRUE(mask.contains(QPoint(W - 1, H - 1)));

    // Asking for 100 x 50 gives 240 x 100, the minimum size.
    window.MoveWindow(rect.left, rect.top, 100, 50);
    CRect small;
    window.GetWindowRect(&small);
    EXPECT_EQ(small.Width(), 240);
    EXPECT_EQ(small.Height(), 100);
    // The shape follows the new size.
    QRegion shrunk = WindowWidget(hwnd)->mask();
    EXPECT_FALSE(shrunk.contains(QPoint(239, 0)));
    EXPECT_TRUE(shrunk.contains(QPoint(239, 99)));
}

TEST_F(SkinDlgTest, HoveringACaptionButtonShowsItsOverImageUntilThePointerLeaves) {
    CPoint close = window.Close().CenterPoint(), minimize = window.Minimize().CenterPoint();
    // Hovering moves the over image from button to button; moving to the caption middle clears it.
    FrameMouse(hwnd, QEvent::MouseMove, close);
    EXPECT_EQ(window.CloseImage(), window.Skin(SKIN_BUTTON_CLOSE_OVER));
    EXPECT_EQ(FramePixel(hwnd, close), SkinColor(SKIN_BUTTON_CLOSE_OVER));
    FrameMouse(hwnd, QEvent::MouseMove, minimize);
    EXPECT_EQ(window.CloseImage(), window.Skin(SKIN_BUTTON_CLOSE));
    EXPECT_EQ(window.MinImage(), window.Skin(SKIN_BUTTON_MIN_OVER));
    EXPECT_EQ(FramePixel(hwnd, minimize), SkinColor(SKIN_BUTTON_MIN_OVER));
    EXPECT_EQ(FramePixel(hwnd, close), SkinColor(SKIN_BUTTON_CLOSE));
    FrameMouse(hwnd, QEvent::MouseMove, window.CaptionMiddle());
    EXPECT_EQ(window.MinImage(), window.Skin(SKIN_BUTTON_MIN));
    EXPECT_EQ(FramePixel(hwnd, minimize), SkinColor(SKIN_BUTTON_MIN));

    FrameMouse(hwnd, QEvent::MouseMove, close);
    // A Leave event, not a move, must also restore the normal image when the pointer exits over a
    // button.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(WindowWidget(hwnd), &leave);
    EXPECT_EQ(window.CloseImage(), window.Skin(SKIN_BUTTON_CLOSE));
    EXPECT_EQ(FramePixel(hwnd, close), SkinColor(SKIN_BUTTON_CLOSE));
}

TEST_F(SkinDlgTest, TheCloseButtonAsksAndOnlyYesPostsWmClose) {
    MessageBoxRecorder recorder;
    // Answers are used in order: the first box gets No, the second Yes.
    recorder.Answer(IDNO);
    recorder.Answer(IDYES);
    CPoint close = window.Close().CenterPoint();

    Press(hwnd, close);
    // m_nPressed is 3 while close is held and back to 0 once it is released.
    EXPECT_EQ(window.Pressed(), 3);
    EXPECT_EQ(window.CloseImage(), window.Skin(SKIN_BUTTON_CLOSE_DOWN));
    EXPECT_EQ(FramePixel(hwnd, close), SkinColor(SKIN_BUTTON_CLOSE_DOWN));
    Release(hwnd, close);
    // The confirmation box is shown during the release, so it is recorded by the time Release
    // returns.
    ASSERT_EQ(recorder.Boxes().size(), 1u);
    MessageBoxRecorder::Box box = recorder.Boxes()[0];
    EXPECT_EQ(box.text, KSTR("종료 하시겠습니까?"));
    EXPECT_EQ(box.caption, CString("Quorilan VPN"));
    EXPECT_EQ(box.type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(box.owner, hwnd);
    EXPECT_EQ(window.Pressed(), 0);
    EXPECT_EQ(window.CloseImage(), window.Skin(SKIN_BUTTON_CLOSE));
    // Settle flushes the queue, showing that the No answer posted no WM_CLOSE.
    Settle(window);
    EXPECT_EQ(window.closes, 0);

    Press(hwnd, close);
    Release(hwnd, close);
    EXPECT_EQ(recorder.Boxes().size(), 2u);
    // The Yes answer posts WM_CLOSE, handled later through the queue, hence the wait.
    EXPECT_TRUE(test::WaitUntil([&] { return window.closes == 1; }));
}

// Releasing anywhere but on the pressed button cancels it: the state resets, nothing minimizes, no
// box is shown and no WM_CLOSE is posted.
TEST_F(SkinDlgTest, APressReleasedElsewhereOnlyResetsTheButtons) {
    MessageBoxRecorder recorder;
    struct Case {
        const char* name;
        CPoint press, release;
    };
    const Case cases[] = {
        {"minimize, released on the caption", window.Minimize().CenterPoint(), window.CaptionMiddle()},
        {"minimize, released on close", window.Minimize().CenterPoint(), window.Close().CenterPoint()},
        {"close, released on minimize", window.Close().CenterPoint(), window.Minimize().CenterPoint()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Press(hwnd, c.press);
        EXPECT_NE(window.Pressed(), 0);
        Release(hwnd, c.release);
        EXPECT_EQ(window.Pressed(), 0);
        EXPECT_FALSE(window.IsIconic());
        EXPECT_EQ(window.MinImage(), window.Skin(SKIN_BUTTON_MIN));
        EXPECT_EQ(window.CloseImage(), window.Skin(SKIN_BUTTON_CLOSE));
    }
    Settle(window);
    EXPECT_TRUE(recorder.Boxes().empty());
    EXPECT_EQ(window.closes, 0);
}

TEST_F(SkinDlgTest, TheMinimizeButtonMinimizesAndRestores) {
    CPoint minimize = window.Minimize().CenterPoint();
    Press(hwnd, minimize);
    EXPECT_EQ(window.MinImage(), window.Skin(SKIN_BUTTON_MIN_DOWN));
    Release(hwnd, minimize);
    // The same screen point works again while the window is iconic, restoring it.
    EXPECT_TRUE(window.IsIconic());
    Press(hwnd, minimize);
    Release(hwnd, minimize);
    EXPECT_FALSE(window.IsIconic());
}

TEST_F(SkinDlgTest, WhileAButtonIsHeldTheWholeWindowAnswersCaption) {
    CPoint inside = window.CaptionMiddle();
    inside.y = rect.top + rect.Height() / 2;
    // A point in the middle of the window answers HTCLIENT normally, but HTCAPTION while a caption
    // button is held.
    EXPECT_EQ(window.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTCLIENT);
    Press(hwnd, window.Close().CenterPoint());
    EXPECT_EQ(window.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTCAPTION);
}

TEST_F(SkinDlgTest, AnInactiveWindowShowsTheSecondIconSetAndAGreyTitle) {
    // WM_NCACTIVATE FALSE switches to the inactive look, grey caption text and icon set 1; TRUE
    // brings back black text and set 0.
    window.SendMessage(WM_NCACTIVATE, FALSE);
    EXPECT_EQ(window.CaptionText(), RGB(178, 178, 178));
    EXPECT_EQ(window.CaptionIcon(), window.Icon(1));
    EXPECT_NE(window.Icon(1), window.Icon(0));
    window.SendMessage(WM_NCACTIVATE, TRUE);
    EXPECT_EQ(window.CaptionText(), RGB(0, 0, 0));
    EXPECT_EQ(window.CaptionIcon(), window.Icon(0));
}

TEST_F(SkinDlgTest, ButtonChildrenGetTheSkinsBrushAndOthersTheDefault) {
    CButton button;
    ASSERT_TRUE(
        button.Create("b", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 40, 20), &window, 4001));
    CStatic label;
    ASSERT_TRUE(label.Create("s", WS_CHILD | WS_VISIBLE, CRect(0, 30, 40, 50), &window, 4002));
    CClientDC dc(&window);
    // Sends a colour message as a child would, with the window's DC and the child's handle.
    auto ask = [&](UINT message, HWND child) {
        return reinterpret_cast<HBRUSH>(window.SendMessage(message, reinterpret_cast<WPARAM>(dc.GetSafeHdc()),
                                                           reinterpret_cast<LPARAM>(child)));
    };
    // A push button gets the skin's control brush for both WM_CTLCOLORBTN and WM_CTLCOLORSTATIC; a
    // static label gets another brush.
    EXPECT_EQ(ask(WM_CTLCOLORBTN, button.GetSafeHwnd()), window.ControlBrush());
    EXPECT_EQ(ask(WM_CTLCOLORSTATIC, button.GetSafeHwnd()), window.ControlBrush());
    EXPECT_NE(ask(WM_CTLCOLORSTATIC, label.GetSafeHwnd()), window.ControlBrush());
}

TEST(SkinDlgModalTest, EnterAndEscapeLeaveTheWindowOpenButWmCloseEndsIt) {
    test::AddTestResources();
    SkinWindow window;
    // keepOnClose false lets WM_CLOSE reach CSkinDlg, which ends the modal loop.
    window.keepOnClose = false;
    window.onInit = [](SkinWindow& w) {
        QWidget* client = ClientWidget(w.GetSafeHwnd());
        for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(client, &press);
            QCoreApplication::sendEvent(client, &release);
        }
        // Reaches the window only if neither key ended the dialog.
        w.PostMessage(WM_CLOSE);
    };
    // IDCANCEL with exactly one close shows that the posted WM_CLOSE, not Return or Escape, ended
    // the loop.
    EXPECT_EQ(window.DoModal(), IDCANCEL);
    EXPECT_EQ(window.closes, 1);
}

} // namespace
