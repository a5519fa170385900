// A dialog that paints its own frame, written as the skinned main window is: the framework asks
// it for the client area and hit areas, hands it the non-client mouse and paint messages, and
// applies its window region.
#include "client/res/ClientResources.h"
#include "platform/framework/Afx.h"
#include "platform/framework/QtBridge.h"
#include "tests/support/GuiApp.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace qvpn;

// Frame thicknesses shared by OnNcCalcSize, OnNcHitTest and DrawFrame. The test checks the colours
// pixel by pixel.
constexpr COLORREF kFrame = RGB(10, 80, 160);
constexpr COLORREF kClient = RGB(254, 254, 254);
constexpr int kCaption = 40, kBorder = 10, kBottom = 17;

class FrameDlg : public CDialog {
public:
    // Dialog 102 comes from the resources that SetUp adds.
    FrameDlg() : CDialog(102) {}
    // Set to 3 by a non-client press on CloseRect; while it is nonzero, OnNcHitTest answers
    // HTCAPTION everywhere.
    int pressed = 0;
    // Runs from a zero-delay timer queued in OnInitDialog, so it fires once the event loop, such
    // as DoModal's, is running.
    std::function<void(FrameDlg&)> onInit;
    // A 26 x 14 rect in screen coordinates, 20 px from the right edge and 4 px down, inside the 40
    // px caption; for a window right of 500 and top of 100 this is (454, 104)-(480, 118).
    CRect CloseRect() const {
        CRect w;
        GetWindowRect(&w);
        return CRect(w.right - 20 - 26, w.top + 4, w.right - 20, w.top + 18);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (onInit)
            QTimer::singleShot(0, [this] { onInit(*this); });
        return TRUE;
    }
    // pt is in screen coordinates, as non-client mouse messages carry them. The press on CloseRect
    // is swallowed. The release is acted on only after such a press, and it still reaches CDialog.
    BOOL PreTranslateMessage(MSG* msg) override {
        CPoint pt(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam));
        if (msg->message == WM_NCLBUTTONDOWN && CloseRect().PtInRect(pt)) {
            pressed = 3;
            return TRUE;
        }
        if (msg->message == WM_NCLBUTTONUP && pressed == 3 && CloseRect().PtInRect(pt)) {
            // A Yes answer posts WM_CLOSE, which ends DoModal with IDCANCEL; a No answer leaves
            // the dialog open.
            if (MessageBox(KSTR("종료 하시겠습니까?"), "Quorilan VPN", MB_YESNO) == IDYES)
                PostMessage(WM_CLOSE);
            // Cleared whatever the answer, so hit testing goes back to normal.
            pressed = 0;
        }
        return CDialog::PreTranslateMessage(msg);
    }
    // Left empty so that Enter never closes the dialog.
    void OnOK() override {}
    void OnCancel() override {
        // Escape held down is ignored, so only a WM_CLOSE from the close button, with Escape up,
        // reaches CDialog::OnCancel.
        if (GetKeyState(VK_ESCAPE) & 0x8000)
            return;
        CDialog::OnCancel();
    }
    // Fills a window-sized bitmap with kFrame and blits it with the client rect (10, 40)-(w - 10,
    // h - 17) excluded, so the background from OnEraseBkgnd stays intact.
    void DrawFrame() {
        CWindowDC dc(this);
        CRect w;
        GetWindowRect(&w);
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        CBitmap bmp;
        bmp.CreateCompatibleBitmap(&dc, w.Width(), w.Height());
        CBitmap* old = mem.SelectObject(&bmp);
        mem.FillSolidRect(0, 0, w.Width(), w.Height(), kFrame);
        dc.ExcludeClipRect(kBorder, kCaption, w.Width() - kBorder, w.Height() - kBottom);
        dc.BitBlt(0, 0, w.Width(), w.Height(), &mem, 0, 0, SRCCOPY);
        mem.SelectObject(old);
    }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs) {
        if (CDialog::OnCreate(cs) == -1)
            return -1;
        // Removes WS_SYSMENU and adds WS_CAPTION; the test checks that WS_SYSMENU is gone.
        ModifyStyle(WS_SYSMENU, WS_CAPTION, 0);
        return 0;
    }
    afx_msg void OnSize(UINT type, int cx, int cy) {
        CDialog::OnSize(type, cx, cy);
        CRect w;
        GetWindowRect(&w);
        // The region extends one pixel past the window size on the right and bottom.
        int ww = w.Width() + 1, wh = w.Height() + 1;
        CRgn shape, corner, ellipse;
        shape.CreateRectRgn(0, 0, ww, wh);
        corner.CreateRectRgn(0, 0, 7, 7);
        ellipse.CreateEllipticRgn(0, 0, 14, 14);
        // Only the top-left corner is cut: the part of the 7 x 7 square outside a 14 x 14 ellipse
        // goes, so (0, 0) is outside the region and (7, 7) is inside.
        corner.CombineRgn(&corner, &ellipse, RGN_DIFF);
        shape.CombineRgn(&shape, &corner, RGN_DIFF);
        // Detach keeps the CRgn destructor from deleting the handle that SetWindowRgn now holds.
        SetWindowRgn(static_cast<HRGN>(shape.Detach()), TRUE);
    }
    afx_msg void OnNcPaint() { DrawFrame(); }
    afx_msg BOOL OnEraseBkgnd(CDC* dc) {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, kClient);
        return TRUE;
    }
    afx_msg void OnNcCalcSize(BOOL calc, NCCALCSIZE_PARAMS* p) {
        // calc is not checked; rgrc[0] is always shrunk by the frame widths.
        p->rgrc[0].top += kCaption;
        p->rgrc[0].left += kBorder;
        p->rgrc[0].right -= kBorder;
        p->rgrc[0].bottom -= kBottom;
    }
    afx_msg LRESULT OnNcHitTest(CPoint point) {
        if (pressed)
            return HTCAPTION;
        CRect w;
        GetWindowRect(&w);
        // point is in screen coordinates, so the window rect, deflated by the frame widths, gives
        // the client area in the same units.
        w.DeflateRect(kBorder, kCaption, kBorder, kBottom);
        return w.PtInRect(point) ? HTCLIENT : CDialog::OnNcHitTest(point);
    }
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info) {
        // The test reads this as the frame widget's minimum size.
        info->ptMinTrackSize = CPoint(240, 100);
        CDialog::OnGetMinMaxInfo(info);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(FrameDlg, CDialog)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_NCPAINT()
ON_WM_ERASEBKGND()
ON_WM_NCCALCSIZE()
ON_WM_NCHITTEST()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

class SkinFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::GuiApp();
        AddResourceSet(&ClientResources());
    }
};

// Sends a press followed by a release at a screen point, mapped into the outer widget's local
// coordinates.
void NcClick(HWND hwnd, QPoint screen) {
    QWidget* frame = WindowWidget(hwnd);
    QPointF local = frame->mapFromGlobal(QPointF(screen));
    QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(screen), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(screen), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &press);
    QCoreApplication::sendEvent(frame, &release);
}

TEST_F(SkinFrameTest, TheFrameIsTheDialogsOwnAndItsShapeIsApplied) {
    FrameDlg dialog;
    ASSERT_TRUE(dialog.Create(102));
    HWND hwnd = dialog.GetSafeHwnd();
    EXPECT_FALSE(dialog.GetStyle() & WS_SYSMENU);
    CRect window, client;
    dialog.GetWindowRect(&window);
    dialog.GetClientRect(&client);
    // The client is 20 px narrower and 57 px shorter than the window.
    EXPECT_EQ(client.Width(), window.Width() - 2 * kBorder);
    EXPECT_EQ(client.Height(), window.Height() - kCaption - kBottom);
    QWidget* frame = WindowWidget(hwnd);
    EXPECT_EQ(frame->minimumSize(), QSize(240, 100));
    // The region cuts the top-left corner round.
    EXPECT_FALSE(frame->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(frame->mask().contains(QPoint(7, 7)));
    QImage shot = frame->grab().toImage();
    // (2, 20) lies in the left border; (11, 40 + h - 2) lies inside the client area.
    EXPECT_EQ(shot.pixelColor(2, 20), QColor(10, 80, 160));
    EXPECT_EQ(shot.pixelColor(kBorder + 1, kCaption + client.Height() - 2), QColor(254, 254, 254));
    dialog.DestroyWindow();
}

// Queued answers are No, then Yes. Escape must not close the dialog, and exactly two boxes show
// that it raised no box either.
TEST_F(SkinFrameTest, TheCloseButtonAsksAndYesClosesWhileEscapeDoesNot) {
    MessageBoxRecorder recorder;
    recorder.Answer(IDNO);
    recorder.Answer(IDYES);
    FrameDlg dialog;
    dialog.onInit = [](FrameDlg& d) {
        QWidget* client = ClientWidget(d.GetSafeHwnd());
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(client, &esc);
        QKeyEvent escUp(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(client, &escUp);
        CPoint centre = d.CloseRect().CenterPoint();
        QPoint close(centre.x, centre.y);
        NcClick(d.GetSafeHwnd(), close); // answered No: stays open
        NcClick(d.GetSafeHwnd(), close); // answered Yes: WM_CLOSE
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    auto boxes = recorder.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, KSTR("종료 하시겠습니까?"));
    EXPECT_EQ(boxes[0].caption, CString("Quorilan VPN"));
    EXPECT_EQ(boxes[0].type, MB_YESNO);
    EXPECT_NE(boxes[0].owner, nullptr);
}

} // namespace
