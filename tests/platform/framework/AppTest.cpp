// The application object, resources by number and name, icons and system values.
#include "client/res/ClientResources.h"
#include "platform/framework/Afx.h"
#include "platform/framework/QtBridge.h"
#include "tests/support/GuiApp.h"

#include <QBuffer>
#include <QByteArray>
#include <QWidget>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace qvpn;

// Encodes a w by h image filled with one colour as PNG bytes in memory, for use as icon resource
// data.
QByteArray Png(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::GuiApp();
        // Each test starts with the client's resource set registered; a test that adds its own set
        // removes it again at the end.
        AddResourceSet(&ClientResources());
    }
};

TEST_F(AppTest, TheApplicationIsNamedAfterItsProgramFile) {
    // Constructing a CWinApp makes it the object AfxGetApp returns; without a name it takes the
    // program file's name.
    CWinApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_STREQ(app.m_pszAppName, "platform_framework_tests");
    EXPECT_STREQ(AfxGetAppName(), "platform_framework_tests");
    app.SetRegistryKey(KSTR("로컬 응용 프로그램 마법사에서 생성된 응용 프로그램"));
    EXPECT_EQ(CString(app.m_pszRegistryKey), KSTR("로컬 응용 프로그램 마법사에서 생성된 응용 프로그램"));
    CWinApp named("Quorilan VPN");
    EXPECT_STREQ(named.m_pszAppName, "Quorilan VPN");
    // 8 is the structure's size in bytes, two DWORD fields.
    INITCOMMONCONTROLSEX init{8, ICC_WIN95_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&init));
    AfxEnableControlContainer();
}

TEST_F(AppTest, SocketStartFailsWhenTheProcessCannotOpenOne) {
    EXPECT_TRUE(AfxSocketInit());
    // The child process lowers its descriptor limit so that no socket can be opened, and the
    // parent's descriptors stay untouched.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No descriptor left for a socket.
        int highest = 0;
        // Finds the highest open descriptor below 1024, then sets the soft and hard limits to one
        // past it; for example, a highest of 5 gives a limit of 6.
        for (int fd = 0; fd < 1024; ++fd)
            if (fcntl(fd, F_GETFD) != -1)
                highest = fd;
        rlimit limit{static_cast<rlim_t>(highest + 1), static_cast<rlim_t>(highest + 1)};
        setrlimit(RLIMIT_NOFILE, &limit);
        // Fills each free number below the limit with a copy of descriptor 0, so every allowed
        // descriptor is taken when AfxSocketInit runs.
        for (int fd = 0; fd <= highest; ++fd)
            if (fcntl(fd, F_GETFD) == -1)
                dup2(0, fd);
        // Exit code 3 marks that AfxSocketInit failed; _exit leaves the child without running the
        // test framework's exit handlers.
        _exit(AfxSocketInit() ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST_F(AppTest, BitmapsAndIconsLoadByNumberAndByNameWithoutRegardToCase) {
    // Static, so the PNG bytes stay alive as long as the registered set that points into them.
    static const QByteArray icon = Png(32, 32, QColor(200, 0, 0));
    static const ImageResource icons[] = {
        {129,
         nullptr,
         {reinterpret_cast<const unsigned char*>(icon.constData()), static_cast<size_t>(icon.size())}},
        {0,
         "RED.ICO",
         {reinterpret_cast<const unsigned char*>(icon.constData()), static_cast<size_t>(icon.size())}},
    };
    // Only the image slots are filled; the same icon is listed by number 129 and by a name in
    // capitals.
    static const ResourceSet set{nullptr, 0, nullptr, 0, icons, std::size(icons), nullptr, 0};
    AddResourceSet(&set);

    CBitmap byNumber, byName, missing;
    // An unknown bitmap name fails instead of giving an empty bitmap.
    EXPECT_TRUE(byNumber.LoadBitmap(163));
    EXPECT_TRUE(byName.LoadBitmap("banner.bmp"));
    EXPECT_FALSE(missing.LoadBitmap("no_such_bitmap.bmp"));
    BITMAP bm{};
    ASSERT_TRUE(byName.GetBitmap(&bm));
    EXPECT_EQ(bm.bmWidth, 381);
    EXPECT_EQ(bm.bmHeight, 126);
    EXPECT_EQ(bm.bmBitsPixel, 24);

    HICON big = LoadIcon(nullptr, MAKEINTRESOURCE(129));
    // Asked for in lower case, so name lookup has to ignore case.
    HICON named = static_cast<HICON>(LoadImage(nullptr, "red.ico", IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    ASSERT_NE(big, nullptr);
    ASSERT_NE(named, nullptr);

    // Drawn scaled, as the caption draws its 32-pixel icon at 24 and 16.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap canvas;
    canvas.CreateCompatibleBitmap(&dc, 40, 40);
    CBitmap* old = dc.SelectObject(&canvas);
    dc.FillSolidRect(0, 0, 40, 40, RGB(255, 255, 255));
    // Drawn at (5,5) at 24 pixels, the icon covers pixels 5 through 28, so 28 is red and 29 is
    // still the white fill.
    EXPECT_TRUE(DrawIconEx(dc, 5, 5, named, 24, 24, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(200, 0, 0));
    EXPECT_EQ(dc.GetPixel(28, 28), RGB(200, 0, 0));
    EXPECT_EQ(dc.GetPixel(29, 29), RGB(255, 255, 255));
    // Puts the DC's earlier bitmap back before canvas goes out of scope.
    dc.SelectObject(old);

    CDialog dialog;
    ASSERT_TRUE(dialog.Create(164));
    // SetIcon returns the icon that was there before, which is null for each size on a fresh
    // dialog.
    EXPECT_EQ(dialog.SetIcon(big, TRUE), nullptr);
    EXPECT_EQ(dialog.SetIcon(big, FALSE), nullptr);
    EXPECT_EQ(dialog.GetIcon(TRUE), big);
    // Setting the big icon also gives the Qt window an icon.
    EXPECT_FALSE(WindowWidget(dialog.GetSafeHwnd())->windowIcon().isNull());
    dialog.DestroyWindow();
    DestroyIcon(big);
    DestroyIcon(named);
    RemoveResourceSet(&set);
}

TEST_F(AppTest, SystemColoursMetricsAndStockObjectsHaveTheReferenceValues) {
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
    EXPECT_NE(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
    EXPECT_GT(GetSystemMetrics(SM_CXFRAME), 0);
    EXPECT_GT(GetSystemMetrics(SM_CYCAPTION), GetSystemMetrics(SM_CYFRAME));
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSY), 96);
    // MulDiv rounds: 11 * 96 / 72 = 14.67 gives 15, -9 * 96 / 72 is exactly -12, and a zero
    // divisor gives -1.
    EXPECT_EQ(MulDiv(11, 96, 72), 15);
    EXPECT_EQ(MulDiv(-9, 96, 72), -12);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    LOGFONTA lf{};
    ASSERT_TRUE(GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf));
    EXPECT_LT(lf.lfHeight, 0);
    EXPECT_TRUE(GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf));
    // Stock objects refuse deletion.
    EXPECT_FALSE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    CButton button;
    CWnd plain;
    EXPECT_TRUE(button.IsKindOf(RUNTIME_CLASS(CButton)));
    EXPECT_TRUE(button.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(plain.IsKindOf(RUNTIME_CLASS(CButton)));
    CBrush brush(RGB(1, 2, 3));
    HGDIOBJ handle = brush.m_hObject;
    EXPECT_TRUE(brush.DeleteObject());
    EXPECT_FALSE(DeleteObject(handle)); // a stale handle is refused, never used
}

} // namespace
