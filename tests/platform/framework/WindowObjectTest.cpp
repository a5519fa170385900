// The window and drawing API on its own, with objects that are not CWnds: what a window record
// asks of the object attached to it, and the notice the layer above gets as handles go. This
// program links the API layer only.
#include "platform/framework/winapi/GdiInternal.h"
#include "platform/framework/winapi/WndCore.h"
#include "tests/support/GuiApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace qvpn;

// A private message above WM_USER that only Probe logs and answers.
constexpr UINT kProbeMessage = WM_USER + 0x31;

// Writes down, in order, every call the record makes on it.
class Probe : public WindowObject {
public:
    // log is held by reference and must outlive the Probe. ownFrame drives DrawsOwnFrame, and eat
    // decides whether kProbeMessage is swallowed before dispatch.
    explicit Probe(std::vector<std::string>& log, bool ownFrame = false, bool eat = false)
        : m_log(log), m_ownFrame(ownFrame), m_eat(eat) {}
    // Logging "deleted" lets a test see when the record itself deletes an object.
    ~Probe() override { m_log.push_back("deleted"); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CREATE)
            m_log.push_back("WM_CREATE");
        else if (message == WM_NCCALCSIZE)
            m_log.push_back("WM_NCCALCSIZE");
        else if (message == WM_DESTROY)
            m_log.push_back("WM_DESTROY");
        else if (message == WM_NCDESTROY)
            m_log.push_back("WM_NCDESTROY");
        else if (message == kProbeMessage)
            m_log.push_back("probe " + std::to_string(wParam) + " " + std::to_string(lParam));
        else
            return DefWindowProcA(handle, message, wParam, lParam);
        // 42 is returned only for the probe, so SendMessage's result shows the call reached
        // WindowProc.
        return message == kProbeMessage ? 42 : 0;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == kProbeMessage)
            m_log.push_back(m_eat ? "eaten" : "passed");
        // TRUE stops the message before WindowProc; it is logged either way.
        return msg->message == kProbeMessage && m_eat;
    }
    bool DrawsOwnFrame() const override { return m_ownFrame; }
    void SetHandle(HWND hwnd) override {
        handle = hwnd;
        // A null hwnd means the record is detaching the object.
        m_log.push_back(hwnd ? "handle set" : "handle dropped");
    }
    void PreSubclassWindow() override { m_log.push_back("subclassed"); }
    void WindowDestroyed() override { m_log.push_back("destroyed"); }

    HWND handle = nullptr;

private:
    std::vector<std::string>& m_log;
    bool m_ownFrame;
    bool m_eat;
};

// Creates a 100 x 50 window at (10, 10) with the given object attached.
HWND CreateWith(WindowObject* object, DWORD style = WS_POPUP) {
    CreateParams p;
    p.className = "ProbeWindow";
    p.style = style;
    p.rect = RECT{10, 10, 110, 60};
    p.object = object;
    return CreateWindowRecord(p, nullptr);
}

class WindowObjectTest : public ::testing::Test {
protected:
    void SetUp() override { test::GuiApp(); }
    std::vector<std::string> log;
};

TEST_F(WindowObjectTest, TheObjectIsAttachedBeforeCreateAndDroppedAfterNcDestroy) {
    Probe probe(log);
    HWND h = CreateWith(&probe);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(probe.handle, h);
    EXPECT_EQ(SendMessageA(h, kProbeMessage, 7, 9), 42);
    ASSERT_TRUE(DestroyWindow(h));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(probe.handle, nullptr);
    // The object gets its handle and PreSubclassWindow before WM_CREATE; the handle is dropped
    // after WM_NCDESTROY, and WindowDestroyed comes last.
    EXPECT_EQ(log, (std::vector<std::string>{"handle set", "subclassed", "WM_CREATE", "probe 7 9",
                                             "WM_DESTROY", "WM_NCDESTROY", "handle dropped", "destroyed"}));
}

// An object placed in h->temp gets no messages; destroying the window drops its handle and deletes
// it.
TEST_F(WindowObjectTest, APlainObjectMadeForTheWindowGoesWithIt) {
    HWND h = CreateWith(nullptr);
    ASSERT_NE(h, nullptr);
    auto* temp = new Probe(log);
    temp->handle = h;
    h->temp = temp;
    ASSERT_TRUE(DestroyWindow(h));
    EXPECT_EQ(log, (std::vector<std::string>{"handle dropped", "deleted"}));
}

struct FrameCase {
    const char* name;
    bool ownFrame;
};

class OwnFrameTest : public WindowObjectTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(OwnFrameTest, OnlyAnObjectThatDrawsTheFrameGetsAFramelessWindow) {
    Probe probe(log, GetParam().ownFrame);
    HWND h = CreateWith(&probe, WS_POPUP | WS_CAPTION);
    ASSERT_NE(h, nullptr);
    // Only an object that draws its own frame gets a frameless window and a WM_NCCALCSIZE.
    EXPECT_EQ(h->frameless, GetParam().ownFrame);
    bool askedForClientArea = std::find(log.begin(), log.end(), "WM_NCCALCSIZE") != log.end();
    EXPECT_EQ(askedForClientArea, GetParam().ownFrame);
    DestroyWindow(h);
}

INSTANTIATE_TEST_SUITE_P(Frames, OwnFrameTest,
                         ::testing::Values(FrameCase{"ownFrame", true}, FrameCase{"systemFrame", false}),
                         [](const auto& info) { return std::string(info.param.name); });

class PreTranslateTest : public WindowObjectTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PreTranslateTest, APostedMessagePassesPreTranslateMessageFirst) {
    bool eat = GetParam();
    Probe probe(log, false, eat);
    HWND h = CreateWith(&probe);
    ASSERT_NE(h, nullptr);
    // Clears the creation entries so only the posted messages are counted.
    log.clear();
    ASSERT_TRUE(PostMessageA(h, kProbeMessage, 1, 2));
    PumpUntil([&] { return !log.empty(); }, 10000);
    // What follows the message in the queue shows that nothing more came of it.
    ASSERT_TRUE(PostMessageA(h, kProbeMessage + 1, 0, 0));
    ASSERT_TRUE(PostMessageA(h, kProbeMessage, 3, 4));
    // Eaten, each probe logs one entry; passed, each logs "passed" and then its WindowProc entry,
    // in queue order.
    PumpUntil([&] { return log.size() >= (eat ? 2u : 4u); }, 10000);
    if (eat)
        EXPECT_EQ(log, (std::vector<std::string>{"eaten", "eaten"}));
    else
        EXPECT_EQ(log, (std::vector<std::string>{"passed", "probe 1 2", "passed", "probe 3 4"}));
    DestroyWindow(h);
}

INSTANTIATE_TEST_SUITE_P(Eats, PreTranslateTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "eaten" : "passed"); });

// Global because the watcher is a lambda without captures; it is set before watching starts and
// cleared after.
std::vector<const void*>* g_gone = nullptr;

TEST(HandlesGoneTest, TheWatcherHearsOfEachGdiObjectAndDcAsItGoes) {
    test::GuiApp();
    std::vector<const void*> gone;
    g_gone = &gone;
    WatchHandlesGone([](const void* handle) { g_gone->push_back(handle); });
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(pen, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(gone.empty());
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteDC(dc));
    // A handle that is already gone is not reported again.
    EXPECT_FALSE(DeleteObject(pen));
    WatchHandlesGone(nullptr);
    g_gone = nullptr;
    // The check allows more than two reports. The pen comes first, being deleted first, and
    // appears only once despite the second DeleteObject.
    ASSERT_GE(gone.size(), 2u);
    EXPECT_EQ(gone.front(), static_cast<const void*>(pen));
    EXPECT_NE(std::find(gone.begin(), gone.end(), static_cast<const void*>(dc)), gone.end());
    EXPECT_EQ(std::count(gone.begin(), gone.end(), static_cast<const void*>(pen)), 1);
}

} // namespace
