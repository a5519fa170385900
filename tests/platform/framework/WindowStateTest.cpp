// Paths of the framework that the skinned window leans on without saying so: activation telling
// the frame by WM_NCACTIVATE, minimize and restore reported by WM_SIZE, an owner-drawn button told
// it is disabled, and modal runs inside modal runs.
#include "platform/framework/Afx.h"
#include "platform/framework/QtBridge.h"
#include "tests/support/GuiApp.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace qvpn;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// One owner-drawn button, bound by StateDlg::DoDataExchange through control ID 10, so the ID here
// and the one in DDX_Control must stay the same.
const DialogItemTemplate kItems[] = {
    {"Button", "", 10, 7, 7, 60, 14, kChild | WS_TABSTOP | BS_OWNERDRAW, 0},
};
// Template 9501, which every dialog in this file is created from; its caption and system menu give
// it a non-client frame to activate, minimize and measure.
const DialogTemplate kDialogs[] = {
    {9501, "상태", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 120,
     60, "MS Shell Dlg", 9, kItems, std::size(kItems)},
};
// Only dialog templates are registered; every other kind of resource is passed as empty.
const ResourceSet kSet{kDialogs, std::size(kDialogs), nullptr, 0, nullptr, 0, nullptr, 0};

// Owner-drawn: keeps the state bits of each DRAWITEMSTRUCT it is drawn with.
class StateButton : public CButton {
public:
    // DrawItem appends to this list in paint order; the tests clear it before a redraw and read
    // back() for the latest state.
    std::vector<UINT> states;
    void DrawItem(LPDRAWITEMSTRUCT dis) override { states.push_back(dis->itemState); }
};

class StateDlg : public CDialog {
public:
    StateDlg() : CDialog(9501) {}
    StateButton button;
    std::vector<BOOL> ncActivations;
    std::vector<std::pair<UINT, CSize>> sizes;
    // Optional hook that OnInitDialog schedules on a zero-delay timer, so it runs once the
    // dialog's loop is turning; that is what lets it call EndDialog or start another DoModal.
    std::function<void(StateDlg&)> onInit;
    // Subclasses control 10 as `button`, so the owner-draw calls reach StateButton::DrawItem.
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 10, button); }
    // The base call runs first because it performs the data exchange that attaches `button`;
    // onInit is then deferred rather than called here.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (onInit)
            QTimer::singleShot(0, [this] { onInit(*this); });
        return TRUE;
    }

protected:
    // Records each activation flag, then returns the base result so the frame still gets its
    // default handling.
    afx_msg BOOL OnNcActivate(BOOL active) {
        ncActivations.push_back(active);
        return CDialog::OnNcActivate(active);
    }
    // Records the size type (for example SIZE_MINIMIZED or SIZE_RESTORED) with the new client
    // size, then defers to the base.
    afx_msg void OnSize(UINT type, int cx, int cy) {
        sizes.emplace_back(type, CSize(cx, cy));
        CDialog::OnSize(type, cx, cy);
    }
    DECLARE_MESSAGE_MAP()
};

// Without these entries the afx_msg handlers above are never called, and the vectors they fill
// stay empty.
BEGIN_MESSAGE_MAP(StateDlg, CDialog)
ON_WM_NCACTIVATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

// A frame of its own that only widens the system's one: it moves the proposed client rectangle in
// and leaves the rest to the default calculation.
class WiderFrameDlg : public CDialog {
public:
    WiderFrameDlg() : CDialog(9501) {}

protected:
    // The proposed client rectangle is shrunk by 5, 6, 7 and 8 before the default calculation
    // subtracts the system frame from it. If the system insets are (3, 26, 3, 3), they become (8,
    // 32, 10, 11).
    afx_msg void OnNcCalcSize(BOOL calc, NCCALCSIZE_PARAMS* p) {
        RECT& r = p->rgrc[0];
        r.left += 5;
        r.top += 6;
        r.right -= 7;
        r.bottom -= 8;
        CDialog::OnNcCalcSize(calc, p);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(WiderFrameDlg, CDialog)
ON_WM_NCCALCSIZE()
END_MESSAGE_MAP()

// The client area inside the window: left, top, right and bottom insets.
CRect Insets(CWnd& wnd) {
    // GetClientRect starts at (0,0), so it is moved to screen coordinates before comparing. With
    // window (100,100)-(300,250) and client (103,126)-(297,247), the insets are (3,26,3,3).
    CRect window, client;
    wnd.GetWindowRect(&window);
    wnd.GetClientRect(&client);
    wnd.ClientToScreen(&client);
    return CRect(client.left - window.left, client.top - window.top, window.right - client.right,
                 window.bottom - client.bottom);
}

class WindowStateTest : public ::testing::Test {
protected:
    // Sets up the GUI application first, then registers kSet so that Create and DoModal can find
    // template 9501.
    void SetUp() override {
        test::GuiApp();
        AddResourceSet(&kSet);
    }
};

TEST_F(WindowStateTest, ActivatingAnotherWindowTellsEachFrameByNcActivate) {
    StateDlg first, second;
    ASSERT_TRUE(first.Create(9501));
    ASSERT_TRUE(second.Create(9501));
    // Activation is driven through the widgets, to show that it reaches the dialogs as
    // WM_NCACTIVATE.
    QWidget* a = WindowWidget(first.GetSafeHwnd());
    QWidget* b = WindowWidget(second.GetSafeHwnd());
    a->activateWindow();
    ASSERT_TRUE(test::PumpUntil([&] { return a->isActiveWindow(); }));
    ASSERT_FALSE(first.ncActivations.empty());
    EXPECT_EQ(first.ncActivations.back(), TRUE);
    // Cleared so that only what follows b's activation is checked: exactly one FALSE for first.
    first.ncActivations.clear();
    b->activateWindow();
    // The wait covers first's deactivation too, since it may arrive after b already reports
    // active.
    ASSERT_TRUE(test::PumpUntil([&] { return b->isActiveWindow() && !first.ncActivations.empty(); }));
    EXPECT_EQ(first.ncActivations, std::vector<BOOL>{FALSE});
    ASSERT_FALSE(second.ncActivations.empty());
    EXPECT_EQ(second.ncActivations.back(), TRUE);
    first.DestroyWindow();
    second.DestroyWindow();
}

// How the window is minimized and restored: by ShowWindow, or by the system commands the
// default procedure carries out.
struct StateCase {
    const char* name;
    std::function<void(StateDlg&)> minimize, restore;
};

class MinimizeRestoreTest : public WindowStateTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(MinimizeRestoreTest, TheWindowMinimizesAndComesBackAtItsSizeTellingWmSize) {
    StateDlg dlg;
    ASSERT_TRUE(dlg.Create(9501));
    // Pumping delivers the sizes sent at creation, so the client size captured here is settled
    // before the list is cleared.
    test::Pump();
    CRect client;
    dlg.GetClientRect(&client);
    dlg.sizes.clear();
    GetParam().minimize(dlg);
    ASSERT_TRUE(test::PumpUntil([&] { return dlg.IsIconic() != FALSE; }));
    EXPECT_TRUE(WindowWidget(dlg.GetSafeHwnd())->isMinimized());
    ASSERT_FALSE(dlg.sizes.empty());
    EXPECT_EQ(dlg.sizes.back().first, static_cast<UINT>(SIZE_MINIMIZED));
    dlg.sizes.clear();
    GetParam().restore(dlg);
    ASSERT_TRUE(test::PumpUntil([&] { return !dlg.IsIconic(); }));
    ASSERT_FALSE(dlg.sizes.empty());
    EXPECT_EQ(dlg.sizes.back().first, static_cast<UINT>(SIZE_RESTORED));
    // The restored size must be the client size taken before minimizing, not just any WM_SIZE.
    EXPECT_EQ(dlg.sizes.back().second, client.Size());
    // The style bit must be cleared as well, not only IsIconic.
    EXPECT_FALSE(dlg.GetStyle() & WS_MINIMIZE);
    dlg.DestroyWindow();
}

// Each case is named by StateCase::name, giving test names ending in show_window and
// system_command.
INSTANTIATE_TEST_SUITE_P(
    Ways, MinimizeRestoreTest,
    ::testing::Values(StateCase{"show_window", [](StateDlg& d) { d.ShowWindow(SW_MINIMIZE); },
                                [](StateDlg& d) { d.ShowWindow(SW_RESTORE); }},
                      StateCase{"system_command",
                                [](StateDlg& d) { d.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE); },
                                [](StateDlg& d) { d.SendMessage(WM_SYSCOMMAND, SC_RESTORE); }}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST_F(WindowStateTest, AFrameThatAdjustsThenDefersGetsTheSystemsFrameGrown) {
    StateDlg plain;
    WiderFrameDlg wider;
    ASSERT_TRUE(plain.Create(9501));
    ASSERT_TRUE(wider.Create(9501));
    CRect system = Insets(plain), grown = Insets(wider);
    // A caption guarantees a nonzero top inset, so the comparison below checks a real frame.
    EXPECT_GT(system.top, 0);
    EXPECT_EQ(grown, CRect(system.left + 5, system.top + 6, system.right + 7, system.bottom + 8));
    plain.DestroyWindow();
    wider.DestroyWindow();
}

TEST_F(WindowStateTest, AnOwnerDrawnButtonIsToldWhenItIsDisabled) {
    StateDlg dlg;
    ASSERT_TRUE(dlg.Create(9501));
    test::Pump();
    // RDW_UPDATENOW paints before returning, so DrawItem has already run. When nothing was drawn
    // it returns 0, and the failed EXPECT above already reports it.
    auto drawnNow = [&] {
        dlg.button.states.clear();
        dlg.button.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_FALSE(dlg.button.states.empty());
        return dlg.button.states.empty() ? 0u : dlg.button.states.back();
    };
    EXPECT_FALSE(drawnNow() & ODS_DISABLED);
    dlg.button.EnableWindow(FALSE);
    EXPECT_TRUE(drawnNow() & ODS_DISABLED);
    dlg.button.EnableWindow(TRUE);
    EXPECT_FALSE(drawnNow() & ODS_DISABLED);
    dlg.DestroyWindow();
}

// The outer dialog is ended with 8 while the inner one is still running; the inner one must go on
// until its own EndDialog(7), and only then does the outer DoModal return 8.
TEST_F(WindowStateTest, AModalRunInsideAnotherReturnsEachResultToItsOwnCaller) {
    StateDlg outer;
    StateDlg* innerSeen = nullptr;
    INT_PTR innerResult = 0;
    bool outerAliveAfterInner = false, innerRanAfterOuterEnded = false;
    // The inner dialog lives on this lambda's stack; DoModal blocks here until it ends, and the
    // outer loop resumes after that.
    outer.onInit = [&](StateDlg& o) {
        StateDlg inner;
        innerSeen = &inner;
        inner.onInit = [&](StateDlg& i) {
            // Ending the outer run first must not end this one: it ends when its own turn comes.
            o.EndDialog(8);
            // Deferred to a later turn of the inner loop, after the outer dialog was already
            // ended; the inner window must still exist at that point.
            QTimer::singleShot(0, [&] {
                innerRanAfterOuterEnded = ::IsWindow(i.GetSafeHwnd()) != FALSE;
                i.EndDialog(7);
            });
        };
        innerResult = inner.DoModal();
        // EndDialog(8) was called earlier, yet the outer window must still exist here.
        outerAliveAfterInner = ::IsWindow(o.GetSafeHwnd()) != FALSE;
    };
    EXPECT_EQ(outer.DoModal(), 8);
    EXPECT_NE(innerSeen, nullptr);
    EXPECT_EQ(innerResult, 7);
    EXPECT_TRUE(innerRanAfterOuterEnded);
    EXPECT_TRUE(outerAliveAfterInner);
}

TEST_F(WindowStateTest, AnInnerRunEndedBeforeTheOuterLeavesTheOuterRunning) {
    StateDlg outer;
    INT_PTR innerResult = 0;
    bool outerStillRunning = false;
    outer.onInit = [&](StateDlg& o) {
        StateDlg inner;
        // The inner dialog ends from its own init timer, before the outer dialog has done anything
        // further.
        inner.onInit = [](StateDlg& i) { i.EndDialog(IDOK); };
        innerResult = inner.DoModal();
        // The outer run goes on: a message posted now still reaches the outer dialog's loop.
        QTimer::singleShot(0, [&] {
            outerStillRunning = ::IsWindow(o.GetSafeHwnd()) != FALSE;
            o.EndDialog(IDCANCEL);
        });
    };
    EXPECT_EQ(outer.DoModal(), IDCANCEL);
    EXPECT_EQ(innerResult, IDOK);
    EXPECT_TRUE(outerStillRunning);
}

} // namespace
