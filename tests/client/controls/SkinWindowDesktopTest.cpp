// The skinned window on a real X display (Xvfb) under a real window manager (openbox), at device
// pixel ratios 1 and 2: no second frame from the window manager, the two rounded top corners cut
// out by the window shape and read back from a screenshot of the root window, and a caption drag
// done by the window manager. Screenshots are kept in the test's output folder.
#include "tests/support/TestFiles.h"
#include "tests/support/Waiting.h"
#include "tests/support/XvfbDisplay.h"

#include <QImage>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

using namespace qvpn::test;

// The window's logical size (template 102 with the skin's frame).
constexpr int kWidth = 428, kHeight = 450;

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class SkinWindowDesktopTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        m_display.SetScreen("1600x1200x24");
        ASSERT_TRUE(m_display.Start(MakeTempDir("display"))) << m_display.Error();
        m_work = MakeTempDir("work");
        ASSERT_TRUE(m_display.Screenshot(m_work + "/empty.png"));
        m_empty = QImage(QString::fromStdString(m_work + "/empty.png")).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(m_empty.isNull());
        m_out = m_work + "/program.out";
        ChildOptions options;
        options.env = {{"DISPLAY", m_display.Name()},
                       {"QT_QPA_PLATFORM", "xcb"},
                       {"QT_SCALE_FACTOR", std::to_string(Ratio())}};
        options.outputPath = m_out;
        ASSERT_TRUE(m_program.Start({QVPN_SKIN_WINDOW_PROGRAM}, options)) << m_program.Error();
        m_window = m_display.WaitForWindow("Quorilan VPN", 30000);
        ASSERT_NE(m_window, 0ul) << ReadFile(m_out);
        ASSERT_TRUE(WaitForText(m_out, "shown", 10000, m_program.Pid())) << ReadFile(m_out);
    }
    void TearDown() override {
        m_program.Stop();
        m_display.Stop();
    }
    static int Ratio() { return GetParam(); }
    Geometry Where() {
        Geometry g;
        EXPECT_TRUE(m_display.WindowGeometry(m_window, &g.x, &g.y, &g.width, &g.height));
        return g;
    }
    // A screenshot of the whole screen, taken once the window has painted itself there.
    QImage Screen(const Geometry& g) {
        QImage shot;
        // The first frame may reach the server after the window maps: wait for its caption.
        bool painted = WaitForChange(
            m_work + "/screen.png",
            [&] {
                if (!m_display.Screenshot(m_work + "/screen.png"))
                    return false;
                shot = QImage(QString::fromStdString(m_work + "/screen.png"))
                           .convertToFormat(QImage::Format_RGB32);
                return !shot.isNull() &&
                       shot.pixel(g.x + g.width / 2, g.y + 2) != Empty(g.x + g.width / 2, g.y + 2);
            },
            10000);
        EXPECT_TRUE(painted);
        return shot;
    }
    QRgb Empty(int x, int y) const { return m_empty.pixel(x, y); }
    int Count(const std::string& text) {
        std::string out = ReadFile(m_out);
        int n = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
            ++n;
        return n;
    }
    static std::string OutputFolder() {
        std::filesystem::create_directories(QVPN_TEST_OUTPUT_DIR);
        return QVPN_TEST_OUTPUT_DIR;
    }
    XvfbDisplay m_display;
    ChildProcess m_program;
    std::string m_work, m_out;
    QImage m_empty;
    unsigned long m_window = 0;
};

TEST_P(SkinWindowDesktopTest, TheShapeCutsTheTopCornersAndTheWindowManagerAddsNoFrame) {
    int r = Ratio();
    Geometry g = Where();
    EXPECT_EQ(g.width, kWidth * r);
    EXPECT_EQ(g.height, kHeight * r);
    QImage screen = Screen(g);
    ASSERT_FALSE(screen.isNull());
    ASSERT_TRUE(screen.rect().contains(QRect(g.x - 8, g.y - 8, g.width + 16, g.height + 16)));
    std::string name = "skin-window-" + std::to_string(r) + "x.png";
    ASSERT_TRUE(screen.copy(g.x - 8, g.y - 8, g.width + 16, g.height + 16)
                    .save(QString::fromStdString(OutputFolder() + "/" + name)));

    int magenta = 0;
    for (int y = g.y; y < g.y + g.height; ++y)
        for (int x = g.x; x < g.x + g.width; ++x)
            magenta += (screen.pixel(x, y) & 0xFFFFFF) == 0xFF00FF;
    EXPECT_EQ(magenta, 0) << "the artwork's transparent colour shows";
    auto shows = [&](int x, int y) { return screen.pixel(x, y) != Empty(x, y); };
    int right = g.x + g.width - 1, bottom = g.y + g.height - 1;
    // Rounded top corners: the screen behind shows through; the bottom corners are square.
    EXPECT_FALSE(shows(g.x, g.y));
    EXPECT_FALSE(shows(right, g.y));
    EXPECT_FALSE(shows(g.x + r, g.y + r));
    EXPECT_FALSE(shows(right - r, g.y + r));
    EXPECT_TRUE(shows(g.x + 7 * r, g.y));
    EXPECT_TRUE(shows(g.x, g.y + 7 * r));
    EXPECT_TRUE(shows(g.x, bottom));
    EXPECT_TRUE(shows(right, bottom));
    // Nothing of a window manager's frame around it.
    for (int x : {g.x + 8 * r, g.x + g.width / 2, right - 8 * r})
        EXPECT_FALSE(shows(x, g.y - 1)) << x;
    EXPECT_FALSE(shows(g.x - 1, g.y + g.height / 2));
    EXPECT_FALSE(shows(right + 1, g.y + g.height / 2));
    EXPECT_FALSE(shows(g.x + g.width / 2, bottom + 1));
    std::string extents;
    m_display.Run({"xprop", "-id", std::to_string(m_window), "_NET_FRAME_EXTENTS"}, &extents);
    if (extents.find('=') != std::string::npos) { // a manager that sets the property says none
        EXPECT_NE(extents.find("= 0, 0, 0, 0"), std::string::npos) << extents;
    }
}

TEST_P(SkinWindowDesktopTest, DraggingTheCaptionMovesTheWindowThroughTheWindowManager) {
    Geometry before = Where();
    ASSERT_GT(before.width, 0);
    int px = before.x + before.width / 2, py = before.y + 20 * Ratio();
    int dx = 120, dy = 80;
    ASSERT_TRUE(m_display.Run({"xdotool", "mousemove", std::to_string(px), std::to_string(py)}));
    ASSERT_TRUE(m_display.Run({"xdotool", "mousedown", "1"}));
    ASSERT_TRUE(WaitForText(m_out, "caption-press", 10000, m_program.Pid())) << ReadFile(m_out);
    // The window manager takes the pointer over once it has the request: move the pointer until the
    // window follows, asking the X server where the window is after each motion.
    bool following = false;
    for (int step = 0; step < 200 && !following; ++step) {
        int jiggle = step % 2;
        ASSERT_TRUE(m_display.Run(
            {"xdotool", "mousemove", std::to_string(px + dx + jiggle), std::to_string(py + dy + jiggle)}));
        Geometry now = Where();
        following = now.x != before.x || now.y != before.y;
    }
    ASSERT_TRUE(following) << ReadFile(m_out);
    ASSERT_TRUE(m_display.Run({"xdotool", "mousemove", std::to_string(px + dx), std::to_string(py + dy)}));
    ASSERT_TRUE(m_display.Run({"xdotool", "mouseup", "1"}));
    Geometry after;
    for (int query = 0; query < 200; ++query) {
        after = Where();
        if (after.x == before.x + dx && after.y == before.y + dy)
            break;
    }
    EXPECT_EQ(after.x, before.x + dx);
    EXPECT_EQ(after.y, before.y + dy);
    EXPECT_EQ(Count("self 1"), 0) << "the framework moved the window itself: " << ReadFile(m_out);
}

INSTANTIATE_TEST_SUITE_P(Ratios, SkinWindowDesktopTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "x" + std::to_string(info.param);
                         });

} // namespace
