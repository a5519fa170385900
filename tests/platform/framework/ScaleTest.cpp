// Drawing at a device pixel ratio of 2 (QT_SCALE_FACTOR=2): GDI coordinates stay logical while
// memory DCs and compatible bitmaps hold device pixels, so what is composed off-screen is as sharp
// as what is drawn on the window directly.
#include "platform/framework/Afx.h"
#include "platform/framework/QtBridge.h"
#include "tests/support/GuiApp.h"

#include <QImage>

#include <QWidget>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using namespace qvpn;

// The ratio belongs to the executable: set before the application is made.
const bool kScaleSet = setenv("QT_SCALE_FACTOR", "2", 1) == 0;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A label that draws "37%" either on its paint DC or, as the updater's progress bars do, into a
// memory DC over the clip box that it then copies in one block.
class PercentLabel : public CStatic {
public:
    bool offScreen = false;

protected:
    afx_msg void OnPaint() {
        CPaintDC paint(this);
        CRect client;
        GetClientRect(&client);
        if (!offScreen) {
            Draw(&paint, client);
            return;
        }
        CRect clip;
        paint.GetClipBox(&clip);
        CDC mem;
        mem.CreateCompatibleDC(&paint);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&paint, clip.Width(), clip.Height());
        CBitmap* old = mem.SelectObject(&bitmap);
        mem.SetWindowOrg(clip.left, clip.top);
        Draw(&mem, client);
        paint.BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &mem, clip.left, clip.top, SRCCOPY);
        mem.SelectObject(old);
    }
    static void Draw(CDC* dc, CRect client) {
        dc->FillSolidRect(&client, kWhite);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(kBlue);
        CFont* old =
            dc->SelectObject(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
        dc->DrawText("37%", -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc->SelectObject(old);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PercentLabel, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

const DialogItemTemplate kItems[] = {
    {"Static", "", 10, 4, 4, 60, 14, WS_CHILD | WS_VISIBLE, 0},
    {"Static", "", 11, 4, 24, 60, 14, WS_CHILD | WS_VISIBLE, 0},
};
const DialogTemplate kDialogs[] = {
    {9401, "Scale", WS_POPUP | WS_CAPTION, 0, 0, 0, 80, 50, "MS Shell Dlg", 8, kItems, std::size(kItems)},
};
const ResourceSet kSet{kDialogs, 1, nullptr, 0, nullptr, 0, nullptr, 0};

class ScaleDlg : public CDialog {
public:
    ScaleDlg() : CDialog(9401) {}
    PercentLabel direct, composed;
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, 10, direct);
        DDX_Control(dx, 11, composed);
    }
};

QImage Shot(CWnd& wnd) {
    return ClientWidget(wnd.GetSafeHwnd())->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// True when some aligned 2 x 2 block holds two colours: detail finer than a logical pixel.
bool HasSubPixelDetail(const QImage& image) {
    for (int y = 0; y + 1 < image.height(); y += 2)
        for (int x = 0; x + 1 < image.width(); x += 2) {
            QRgb c = image.pixel(x, y);
            if (image.pixel(x + 1, y) != c || image.pixel(x, y + 1) != c || image.pixel(x + 1, y + 1) != c)
                return true;
        }
    return false;
}

TEST(ScaleTest, TextComposedOffScreenIsAsSharpAsTextDrawnOnTheWindow) {
    ASSERT_TRUE(kScaleSet);
    test::GuiApp();
    AddResourceSet(&kSet);
    ScaleDlg dlg;
    dlg.composed.offScreen = true;
    ASSERT_TRUE(dlg.Create(9401));
    dlg.ShowWindow(SW_SHOW);
    test::Pump();
    ASSERT_EQ(ClientWidget(dlg.direct.GetSafeHwnd())->devicePixelRatioF(), 2);
    QImage direct = Shot(dlg.direct), composed = Shot(dlg.composed);
    CRect client;
    dlg.direct.GetClientRect(&client);
    EXPECT_EQ(direct.size(), QSize(client.Width() * 2, client.Height() * 2));
    EXPECT_TRUE(HasSubPixelDetail(direct));
    EXPECT_TRUE(composed == direct);
    dlg.DestroyWindow();
}

TEST(ScaleTest, CompatibleBitmapsAreMeasuredAndAddressedInLogicalUnits) {
    ASSERT_TRUE(kScaleSet);
    test::GuiApp();
    CDC screen;
    ASSERT_TRUE(screen.CreateCompatibleDC(nullptr));
    CBitmap strip;
    ASSERT_TRUE(strip.CreateCompatibleBitmap(&screen, 20, 5));
    BITMAP bm{};
    ASSERT_TRUE(strip.GetBitmap(&bm));
    EXPECT_EQ(bm.bmWidth, 20);
    EXPECT_EQ(bm.bmHeight, 5);
    CBitmap* old = screen.SelectObject(&strip);
    screen.FillSolidRect(0, 0, 10, 5, kRed);
    screen.FillSolidRect(10, 0, 10, 5, kBlue);
    screen.SetPixel(3, 2, kWhite);
    EXPECT_EQ(screen.GetPixel(3, 2), kWhite);
    EXPECT_EQ(screen.GetPixel(9, 4), kRed);
    EXPECT_EQ(screen.GetPixel(10, 0), kBlue);

    // A copy of the second frame takes exactly its pixels, not half of each frame.
    CDC target;
    ASSERT_TRUE(target.CreateCompatibleDC(&screen));
    CBitmap canvas;
    ASSERT_TRUE(canvas.CreateCompatibleBitmap(&screen, 10, 5));
    CBitmap* oldCanvas = target.SelectObject(&canvas);
    target.BitBlt(0, 0, 10, 5, &screen, 10, 0, SRCCOPY);
    for (CPoint p : {CPoint(0, 0), CPoint(9, 0), CPoint(0, 4), CPoint(9, 4)})
        EXPECT_EQ(target.GetPixel(p.x, p.y), kBlue) << p.x << "," << p.y;
    target.SelectObject(oldCanvas);
    screen.SelectObject(old);
}

} // namespace
