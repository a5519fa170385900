// Messages: posting across threads, sending, timers, reflection and pre-translation.
#include "platform/framework/Afx.h"
#include "platform/framework/QtBridge.h"
#include "tests/support/GuiApp.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace qvpn;

constexpr UINT WM_RASDIAL_EVENT = 0x04CA;
constexpr UINT WM_CHECKBOX_TOGGLED = 0x5220;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Controls 10 (the static), 12 (the push button) and 16 (the progress bar) are the ids that the
// message maps, DDX bindings and worker below refer to.
const DialogItemTemplate kItems[] = {
    {"Static", "상태", 10, 7, 7, 80, 10, kChild | SS_LEFT, 0},
    {"Button", "연결", 12, 7, 30, 50, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {"msctls_progress32", "", 16, 7, 50, 120, 10, kChild | WS_BORDER, 0},
};
const DialogTemplate kDialogs[] = {
    {9101, "메시지", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0,
     160, 70, "MS Shell Dlg", 9, kItems, std::size(kItems)},
};
// Holds the single dialog template; the other lists of the set are empty.
const ResourceSet kSet{kDialogs, 1, nullptr, 0, nullptr, 0, nullptr, 0};

class MessageTest : public ::testing::Test {
protected:
    // The Qt application has to exist before the resources are registered or any window is made.
    void SetUp() override {
        test::GuiApp();
        AddResourceSet(&kSet);
    }
};

template <class Pred>
bool WaitFor(Pred done) {
    return test::PumpUntil(done);
}

class RecordingDialog : public CDialog {
public:
    RecordingDialog() : CDialog(9101) {}
    std::vector<std::pair<WPARAM, LPARAM>> events;
    std::vector<bool> onWindowThread;
    std::vector<UINT_PTR> timers;
    int parentClicks = 0;
    // Returns twice wParam so a SendMessage caller can check the handler ran with its argument (21
    // gives 42).
    afx_msg LRESULT OnRasDialEvent(WPARAM w, LPARAM l) {
        events.emplace_back(w, l);
        // Records whether the handler ran on the application's main thread rather than the
        // sender's.
        onWindowThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        return static_cast<LRESULT>(w * 2);
    }
    afx_msg void OnTimer(UINT_PTR id) {
        timers.push_back(id);
        // Timer 2000 kills itself on its first tick, so it is recorded exactly once.
        if (id == 2000)
            KillTimer(2000);
        CDialog::OnTimer(id);
    }
    // Counts BN_CLICKED notifications from control 12 that reach the parent.
    afx_msg void OnConnect() { ++parentClicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RecordingDialog, CDialog)
ON_MESSAGE(WM_RASDIAL_EVENT, &RecordingDialog::OnRasDialEvent)
ON_WM_TIMER()
ON_BN_CLICKED(12, &RecordingDialog::OnConnect)
END_MESSAGE_MAP()

TEST_F(MessageTest, PostedMessagesFromAnotherThreadArriveInOrderOnTheWindowsThread) {
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create(9101));
    HWND hwnd = dialog.GetSafeHwnd();
    // The worker posts all 200 messages and is joined before any pumping, so every message is
    // queued before the first is handled; the wParam sequence shows the order.
    std::thread worker([hwnd] {
        for (int i = 0; i < 200; ++i)
            ::PostMessage(hwnd, WM_RASDIAL_EVENT, static_cast<WPARAM>(i), i % 7);
    });
    worker.join();
    ASSERT_TRUE(WaitFor([&] { return dialog.events.size() == 200; }));
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(dialog.events[static_cast<size_t>(i)].first, static_cast<WPARAM>(i));
        EXPECT_EQ(dialog.events[static_cast<size_t>(i)].second, i % 7);
        EXPECT_TRUE(dialog.onWindowThread[static_cast<size_t>(i)]);
    }
    dialog.DestroyWindow();
    // Once the window is destroyed, posting to its old handle fails.
    EXPECT_FALSE(::PostMessage(hwnd, WM_RASDIAL_EVENT, 0, 0));
}

TEST_F(MessageTest, SendMessageFromAWorkerRunsOnTheWindowsThreadWhileTheWorkerWaits) {
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create(9101));
    HWND hwnd = dialog.GetSafeHwnd();
    // Atomic because the worker writes these while the window thread reads them during pumping.
    std::atomic<LRESULT> answer{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = ::SendMessage(hwnd, WM_RASDIAL_EVENT, 21, 0);
        done = true;
    });
    // The worker waits inside SendMessage until the window thread handles the message, so the main
    // thread has to pump before joining; joining first would leave the message unhandled.
    ASSERT_TRUE(WaitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    ASSERT_EQ(dialog.onWindowThread.size(), 1u);
    EXPECT_TRUE(dialog.onWindowThread[0]);
    dialog.DestroyWindow();
}

TEST_F(MessageTest, TimersArriveByTheirIdsUntilKilled) {
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create(9101));
    // A non-zero id passed to SetTimer comes back as the result.
    EXPECT_EQ(dialog.SetTimer(1000, 10, nullptr), 1000u);
    EXPECT_EQ(dialog.SetTimer(2000, 15, nullptr), 2000u);
    auto count = [&](UINT_PTR id) { return std::count(dialog.timers.begin(), dialog.timers.end(), id); };
    ASSERT_TRUE(WaitFor([&] { return count(1000) >= 3 && count(2000) >= 1; }));
    EXPECT_EQ(count(2000), 1);
    EXPECT_TRUE(dialog.KillTimer(1000));
    // Timer 2000 already killed itself, so a second kill reports failure.
    EXPECT_FALSE(dialog.KillTimer(2000));
    auto seen = count(1000);
    // A slower timer set after the kill: by its first tick a live 10 ms timer would have ticked again.
    EXPECT_EQ(dialog.SetTimer(3000, 60, nullptr), 3000u);
    ASSERT_TRUE(WaitFor([&] { return count(3000) >= 1; }));
    EXPECT_EQ(count(1000), seen);
    dialog.DestroyWindow();
}

// A button that handles its own click and decides whether the parent hears of it.
class SelfClickButton : public CButton {
public:
    // The result of the reflected click handler: TRUE keeps the notification from the parent,
    // FALSE lets the parent's handler run too, as the two cases in the test show.
    BOOL keepFromParent = TRUE;
    int clicks = 0;
    int drawn = 0;
    DRAWITEMSTRUCT lastDraw{};
    afx_msg BOOL OnClicked() {
        ++clicks;
        return keepFromParent;
    }
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        ++drawn;
        lastDraw = *dis;
        // Paints the whole item red so the test can tell the owner-draw path ran by a pixel.
        CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, RGB(255, 0, 0));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SelfClickButton, CButton)
ON_CONTROL_REFLECT_EX(BN_CLICKED, &SelfClickButton::OnClicked)
END_MESSAGE_MAP()

// A label that answers its parent's colour request itself.
class ColourLabel : public CStatic {
public:
    CBrush brush{RGB(0, 0, 255)};
    int asked = 0;
    UINT kind = 0;
    // The returned blue brush paints the label's background and the text colour is set to yellow;
    // `kind` records which colour request came in.
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor) {
        ++asked;
        kind = ctlColor;
        dc->SetTextColor(RGB(255, 255, 0));
        return brush;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ColourLabel, CStatic)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class BoundDialog : public RecordingDialog {
public:
    SelfClickButton button;
    ColourLabel label;
    // Runs from UpdateData and binds controls 10 and 12 to these members, which makes each member
    // the permanent CWnd for its handle.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, 12, button);
        DDX_Control(dx, 10, label);
    }
};

QColor PixelAt(HWND hwnd, int x, int y) {
    QWidget* w = ClientWidget(hwnd);
    // grab paints the widget synchronously, so colour requests and DrawItem calls have happened by
    // the time it returns.
    return w->grab().toImage().pixelColor(x, y);
}

TEST_F(MessageTest, ABoundControlGetsItsReflectedNotificationsColoursAndDrawing) {
    struct Case {
        BOOL keepFromParent;
        int parentClicks;
    };
    // A kept click never reaches the parent, while a passed-on click reaches it once; the button
    // sees the click in both cases.
    for (Case c : {Case{TRUE, 0}, Case{FALSE, 1}}) {
        SCOPED_TRACE(c.keepFromParent);
        BoundDialog dialog;
        ASSERT_TRUE(dialog.Create(9101));
        // This must run before the click so the button is bound and its reflected handler is in
        // place.
        dialog.UpdateData(FALSE);
        ASSERT_EQ(CWnd::FromHandlePermanent(dialog.button.GetSafeHwnd()), &dialog.button);
        dialog.button.keepFromParent = c.keepFromParent;
        test::Click(dialog.button.GetSafeHwnd());
        EXPECT_EQ(dialog.button.clicks, 1);
        EXPECT_EQ(dialog.parentClicks, c.parentClicks);
        dialog.DestroyWindow();
    }

    BoundDialog dialog;
    ASSERT_TRUE(dialog.Create(9101));
    dialog.UpdateData(FALSE);
    CRect labelRect;
    dialog.label.GetClientRect(&labelRect);
    // Away from the text, whose background is the DC's own colour.
    QColor label = PixelAt(dialog.label.GetSafeHwnd(), labelRect.right - 2, labelRect.bottom - 2);
    EXPECT_GE(dialog.label.asked, 1);
    EXPECT_EQ(dialog.label.kind, static_cast<UINT>(CTLCOLOR_STATIC));
    EXPECT_EQ(label, QColor(0, 0, 255));

    // With the owner-draw style the next paint goes through DrawItem instead of the stock button
    // drawing.
    dialog.button.ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    QColor button = PixelAt(dialog.button.GetSafeHwnd(), 3, 3);
    EXPECT_GE(dialog.button.drawn, 1);
    EXPECT_EQ(dialog.button.lastDraw.CtlType, static_cast<UINT>(ODT_BUTTON));
    EXPECT_EQ(dialog.button.lastDraw.CtlID, 12u);
    EXPECT_EQ(dialog.button.lastDraw.hwndItem, dialog.button.GetSafeHwnd());
    EXPECT_EQ(button, QColor(255, 0, 0));
    dialog.DestroyWindow();
}

// A dialog that draws its own frame: a 30-pixel caption band above the client area.
class FramedDialog : public CDialog {
public:
    FramedDialog() : CDialog(9101) {}
    std::vector<MSG> seen;
    bool eatPress = false;
    // The range covers non-client move, left press, left release and left double-click.
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message >= WM_NCMOUSEMOVE && msg->message <= WM_NCLBUTTONUP) {
            seen.push_back(*msg);
            // Returning TRUE keeps the press from the default handling, so it starts no caption
            // drag.
            if (msg->message == WM_NCLBUTTONDOWN && eatPress)
                return TRUE;
            if (msg->message == WM_NCMOUSEMOVE) {
                // Arms a non-client leave request on each move, so the later Leave event turns
                // into the WM_NCMOUSELEAVE recorded below.
                TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_NONCLIENT, m_hWnd, 0};
                ::TrackMouseEvent(&track);
            }
        }
        if (msg->message == WM_NCMOUSELEAVE)
            seen.push_back(*msg);
        return CDialog::PreTranslateMessage(msg);
    }
    // The client area loses 30 pixels at the top and 5 on the other sides, so it is 35 shorter and
    // 10 narrower than the window.
    afx_msg void OnNcCalcSize(BOOL calc, NCCALCSIZE_PARAMS* params) {
        params->rgrc[0].top += 30;
        params->rgrc[0].left += 5;
        params->rgrc[0].right -= 5;
        params->rgrc[0].bottom -= 5;
    }
    afx_msg LRESULT OnNcHitTest(CPoint point) {
        LRESULT hit = CDialog::OnNcHitTest(point);
        // Every point outside the client area is reported as caption, so any press on the frame
        // can drag the window.
        return hit == HTCLIENT ? HTCLIENT : HTCAPTION;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(FramedDialog, CDialog)
ON_WM_NCCALCSIZE()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

TEST_F(MessageTest, NonClientMouseMessagesPassPreTranslateMessage) {
    FramedDialog dialog;
    ASSERT_TRUE(dialog.Create(9101));
    HWND hwnd = dialog.GetSafeHwnd();
    CRect window, client;
    dialog.GetWindowRect(&window);
    dialog.GetClientRect(&client);
    EXPECT_EQ(client.Height(), window.Height() - 35);
    EXPECT_EQ(client.Width(), window.Width() - 10);
    CPoint origin(0, 0);
    dialog.ClientToScreen(&origin);
    EXPECT_EQ(origin.y - window.top, 30);

    QWidget* frame = WindowWidget(hwnd);
    auto send = [frame](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, frame->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(frame, &e);
    };
    // A press that PreTranslateMessage keeps (as the skinned caption buttons do) gets its release.
    dialog.eatPress = true;
    // (40, 12) lies in the 30-pixel band above the client area, so it hits the caption; its screen
    // point is the window's top-left plus (40, 12).
    send(QEvent::MouseMove, QPointF(40, 12), Qt::NoButton);
    send(QEvent::MouseButtonPress, QPointF(40, 12), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(40, 12), Qt::NoButton);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(frame, &leave);
    test::Pump();
    // The eaten press still gets its release, and the leave comes last.
    ASSERT_EQ(dialog.seen.size(), 4u);
    EXPECT_EQ(dialog.seen[0].message, static_cast<UINT>(WM_NCMOUSEMOVE));
    EXPECT_EQ(dialog.seen[1].message, static_cast<UINT>(WM_NCLBUTTONDOWN));
    EXPECT_EQ(dialog.seen[2].message, static_cast<UINT>(WM_NCLBUTTONUP));
    EXPECT_EQ(dialog.seen[3].message, static_cast<UINT>(WM_NCMOUSELEAVE));
    // The leave is kept out of the checks because they look at position and hit code.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialog.seen[static_cast<size_t>(i)].hwnd, hwnd);
        EXPECT_EQ(dialog.seen[static_cast<size_t>(i)].wParam, static_cast<WPARAM>(HTCAPTION));
        EXPECT_EQ(GET_X_LPARAM(dialog.seen[static_cast<size_t>(i)].lParam), window.left + 40);
        EXPECT_EQ(GET_Y_LPARAM(dialog.seen[static_cast<size_t>(i)].lParam), window.top + 12);
    }
    // A press on the caption that goes on to the default handling moves the window.
    dialog.eatPress = false;
    // Without eating the press, the caption drag follows the pointer: a move of (30, 20) moves the
    // window by the same amount.
    send(QEvent::MouseButtonPress, QPointF(40, 12), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(70, 32), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(70, 32), Qt::NoButton);
    CRect moved;
    dialog.GetWindowRect(&moved);
    EXPECT_EQ(moved.left, window.left + 30);
    EXPECT_EQ(moved.top, window.top + 20);
    dialog.DestroyWindow();
}

// A control that asks to hear when the pointer leaves it.
class HoverLabel : public CStatic {
public:
    int leaves = 0;
    bool hover = false;
    afx_msg void OnMouseMove(UINT flags, CPoint point) {
        CStatic::OnMouseMove(flags, point);
        CPoint screen = point;
        ClientToScreen(&screen);
        // The hover flag arms tracking once per visit rather than on every move, and only while
        // the pointer is over this label.
        if (CWnd::WindowFromPoint(screen) == this && !hover) {
            hover = true;
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
            ::TrackMouseEvent(&track);
        }
    }
    // Clearing the flag lets the next move arm tracking again.
    afx_msg LRESULT OnMouseLeave(WPARAM, LPARAM) {
        hover = false;
        ++leaves;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HoverLabel, CStatic)
ON_WM_MOUSEMOVE()
ON_MESSAGE(WM_MOUSELEAVE, &HoverLabel::OnMouseLeave)
END_MESSAGE_MAP()

TEST_F(MessageTest, TrackMouseEventReportsTheLeaveOnce) {
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(9101));
    HoverLabel label;
    // Attaches the HoverLabel to the static already created from the template.
    ASSERT_TRUE(label.SubclassDlgItem(10, &dialog));
    test::Pump();
    QWidget* w = ClientWidget(label.GetSafeHwnd());
    QPointF at(3, 3);
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    EXPECT_TRUE(label.hover);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
    // The second Leave must not add a message, because tracking ends once a leave has been
    // reported.
    QCoreApplication::sendEvent(w, &leave);
    test::Pump();
    EXPECT_EQ(label.leaves, 1);
    EXPECT_FALSE(label.hover);
    dialog.DestroyWindow();
}

TEST_F(MessageTest, BeepsAreHeardByTheMessageBoxHook) {
    // Records beeps and message boxes while it is alive.
    MessageBoxRecorder recorder;
    EXPECT_TRUE(MessageBeep(MB_ICONEXCLAMATION));
    // Enter with a disabled default button beeps instead of clicking it.
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create(9101));
    dialog.SetDefID(12);
    dialog.GetDlgItem(12)->EnableWindow(FALSE);
    QWidget* w = ClientWidget(dialog.GetSafeHwnd());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    EXPECT_EQ(dialog.parentClicks, 0);
    // The explicit beep comes first, then a type-0 beep from Enter on the disabled default button.
    EXPECT_EQ(recorder.Beeps(), (std::vector<UINT>{MB_ICONEXCLAMATION, 0}));
    EXPECT_TRUE(recorder.Boxes().empty());
    dialog.DestroyWindow();
}

// The updater's pattern: a worker sets texts and repaints a bar synchronously, then the user
// closes the window in the middle of it.
class WorkerDialog : public CDialog {
public:
    WorkerDialog() : CDialog(9101) {}
    HANDLE thread = nullptr;
    // Atomic because the worker increments these while the main thread reads them.
    std::atomic<int> synchronousReads{0};
    std::atomic<int> callsAfterClose{0};
    std::atomic<bool> closed{false};
    // Called by the worker after each of its calls, with their number.
    std::function<void(int)> afterCall;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // The thread starts while the dialog exists, so m_hWnd and the controls are valid when Run
        // looks them up.
        thread = ::CreateThread(nullptr, 0, &WorkerDialog::Run, this, 0, nullptr);
        return TRUE;
    }
    static DWORD Run(LPVOID param) {
        auto* self = static_cast<WorkerDialog*>(param);
        HWND label = ::GetDlgItem(self->m_hWnd, 10);
        HWND bar = ::GetDlgItem(self->m_hWnd, 16);
        for (int i = 0; i < 400; ++i) {
            CString text;
            text.Format("step %d", i);
            BOOL set = ::SetWindowText(label, text);
            char back[32] = {};
            ::GetWindowText(label, back, sizeof back);
            // Counts iterations where the new text could be read straight back, which shows that
            // SetWindowText had taken effect before it returned.
            if (set && text == back)
                ++self->synchronousReads;
            ::SendMessage(bar, PBM_SETPOS, static_cast<WPARAM>(i % 100), 0);
            ::RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
            // Counts failed text updates after the close, which shows that the worker's calls
            // return instead of blocking once the window is gone.
            if (self->closed && !set)
                ++self->callsAfterClose;
            if (self->afterCall)
                self->afterCall(i);
        }
        ::PostMessage(self->m_hWnd, WM_CLOSE, 0, 0);
        // The exit code the test reads back to show the loop ran to its end.
        return 7;
    }
};

TEST_F(MessageTest, AWorkersSynchronousCallsSurviveTheUserClosingTheWindow) {
    WorkerDialog dialog;
    // The user closes the window while the worker is in the middle of its calls.
    dialog.afterCall = [&](int call) {
        // The flag is set before the close is posted, so only calls after the close request can
        // count.
        if (call == 100) {
            dialog.closed = true;
            dialog.PostMessage(WM_CLOSE);
        }
    };
    // The posted WM_CLOSE ends the modal loop with IDCANCEL.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_NE(dialog.thread, nullptr);
    // Waiting on the window's thread keeps serving the worker's calls until it ends.
    EXPECT_EQ(::WaitForSingleObject(dialog.thread, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    EXPECT_TRUE(::GetExitCodeThread(dialog.thread, &code));
    EXPECT_EQ(code, 7u);
    ::CloseHandle(dialog.thread);
    // Some updates took effect while the window was still open.
    EXPECT_GT(dialog.synchronousReads.load(), 0);
    EXPECT_GT(dialog.callsAfterClose.load(), 0);
}

} // namespace
