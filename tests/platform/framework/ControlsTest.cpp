// The standard controls and controls that draw themselves on top of them.
#include "platform/framework/Afx.h"
#include "platform/framework/QtBridge.h"
#include "tests/support/GuiApp.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace qvpn;

// Private message that the image check box posts to its parent, carrying its window handle and its
// new state.
constexpr UINT WM_CHECKBOX_TOGGLED = 0x5220;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Each entry gives class, text, id, position and size in dialog units, style and extended style;
// ids 10, 11, 15 and 16 are the ones ControlsDlg binds in DoDataExchange.
const DialogItemTemplate kItems[] = {
    {"Static", "안내", 10, 7, 7, 80, 10, kChild | SS_LEFT | SS_NOTIFY, 0},
    {"Edit", "", 11, 7, 20, 100, 14, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, 0},
    {"ComboBox", "", 15, 7, 40, 100, 60, kChild | WS_VSCROLL | CBS_DROPDOWN, 0},
    {"msctls_progress32", "", 16, 7, 60, 150, 11, kChild | WS_BORDER, 0},
};
// Template 9201 is the one every dialog class in these tests is created from.
const DialogTemplate kDialogs[] = {
    {9201, "컨트롤", WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 180, 90,
     "MS Shell Dlg", 9, kItems, std::size(kItems)},
};
// Only the dialog slots are filled; SetUp registers this set before creating the dialog.
const ResourceSet kSet{kDialogs, 1, nullptr, 0, nullptr, 0, nullptr, 0};

// A bar that paints itself through a memory DC, as the updater's text progress bar does.
class TextBar : public CProgressCtrl {
public:
    // Atomic because a worker thread calls SetPosFromAnyThread and reads paints while the GUI
    // thread paints.
    std::atomic<int> paints{0};
    std::atomic<int> pos{0};
    int upper = 100;
    // Stores the position and asks for an immediate repaint from whichever thread calls it, then
    // returns the paint count, so the caller can see whether the paint finished before the call
    // returned.
    int SetPosFromAnyThread(int p) {
        pos = p;
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        return paints;
    }

protected:
    // Reports the background as erased, since OnPaint fills the whole clip box itself.
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnPaint() {
        CPaintDC paint(this);
        CRect clip;
        paint.GetClipBox(&clip);
        CDC mem;
        mem.CreateCompatibleDC(&paint);
        CBitmap bmp;
        bmp.CreateCompatibleBitmap(&paint, clip.Width(), clip.Height());
        CBitmap* old = mem.SelectObject(&bmp);
        // Moves the origin to the clip box corner, so drawing in client coordinates lands in the
        // clip-sized bitmap; a clip starting at x 10 maps client x 10 to bitmap x 0.
        mem.SetWindowOrg(clip.left, clip.top);
        CRect c;
        GetClientRect(&c);
        CRect filled = c, rest = c;
        // Red width in whole pixels: a 150-pixel client at pos 37 gives 150 * 37 / 100 = 55, since
        // integer division rounds down.
        filled.right = c.left + c.Width() * pos / upper;
        rest.left = filled.right;
        mem.FillSolidRect(&filled, RGB(255, 0, 0));
        mem.FillSolidRect(&rest, RGB(0, 255, 0));
        // Copies the finished clip area to the screen in one step, with source and destination at
        // the same client coordinates.
        paint.BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &mem, clip.left, clip.top, SRCCOPY);
        mem.SelectObject(old);
        // Counted only after the copy, so a caller that sees the count rise also sees the new
        // pixels.
        ++paints;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TextBar, CProgressCtrl)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

// An image check box made at run time: owner-drawn, toggling itself on its own click.
class ImageCheck : public CButton {
public:
    // 1 when checked, 0 when not; OnClicked flips it and posts the new value.
    int checked = 0;
    int drawn = 0;
    // Changes the style before the base class attaches the window; the run-time test then expects
    // the button type to read BS_OWNERDRAW.
    void PreSubclassWindow() override {
        ModifyStyle(0, 0xB);
        CButton::PreSubclassWindow();
    }
    // Counts each draw and fills the item rectangle blue when checked, grey when not.
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        ++drawn;
        CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, checked ? RGB(0, 0, 255) : RGB(200, 200, 200));
    }

protected:
    // Reflected BN_CLICKED: flips the state, tells the parent, and repaints at once, so drawn
    // rises before the click call returns.
    afx_msg void OnClicked() {
        checked = !checked;
        // Posted, not sent, so the parent sees the toggle only once messages are pumped.
        GetParent()->PostMessage(WM_CHECKBOX_TOGGLED, reinterpret_cast<WPARAM>(m_hWnd), checked);
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ImageCheck, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, &ImageCheck::OnClicked)
END_MESSAGE_MAP()

class ControlsDlg : public CDialog {
public:
    ControlsDlg() : CDialog(9201) {}
    TextBar bar;
    CEdit edit;
    CComboBox combo;
    CStatic label;
    ImageCheck check;
    // Filled by OnCmdMsg and searched by Count.
    std::vector<std::pair<UINT, int>> commands; // (code, id)
    std::vector<std::pair<WPARAM, LPARAM>> toggles;
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, 16, bar);
        DDX_Control(dx, 11, edit);
        DDX_Control(dx, 15, combo);
        DDX_Control(dx, 10, label);
    }
    // What reaches this dialog's own command handling (reflected notifications that a control
    // keeps do not).
    BOOL OnCmdMsg(UINT id, int code, WPARAM w, LPARAM l, LRESULT* result) override {
        // Calls with a zero l are not recorded; every call is still passed on to CDialog.
        if (l)
            commands.emplace_back(static_cast<UINT>(code), static_cast<int>(id));
        return CDialog::OnCmdMsg(id, code, w, l, result);
    }
    afx_msg LRESULT OnToggled(WPARAM w, LPARAM l) {
        toggles.emplace_back(w, l);
        return 0;
    }
    // How many recorded notifications have this code and id; 0 if none arrived.
    size_t Count(UINT code, int id) const {
        return static_cast<size_t>(std::count(commands.begin(), commands.end(), std::make_pair(code, id)));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ControlsDlg, CDialog)
ON_MESSAGE(WM_CHECKBOX_TOGGLED, &ControlsDlg::OnToggled)
END_MESSAGE_MAP()

class ControlsTest : public ::testing::Test {
protected:
    // Creates the shared dialog modelessly; TearDown destroys it, so each test gets a fresh
    // window.
    void SetUp() override {
        test::GuiApp();
        AddResourceSet(&kSet);
        ASSERT_TRUE(dlg.Create(9201));
    }
    void TearDown() override { dlg.DestroyWindow(); }
    ControlsDlg dlg;
};

TEST_F(ControlsTest, ASelfDrawnBarRepaintsAtOnceWhenAWorkerAsks) {
    // Lets the first paints finish, so before is read from a settled count.
    test::Pump();
    std::atomic<int> before{0}, after{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        before = dlg.bar.paints.load();
        after = dlg.bar.SetPosFromAnyThread(37);
        done = true;
    });
    // Keeps pumping events on this thread until the worker has returned from its call, then joins
    // it.
    ASSERT_TRUE(test::PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_GT(after.load(), before.load());
    QImage shot = ClientWidget(dlg.bar.GetSafeHwnd())->grab().toImage();
    CRect c;
    dlg.bar.GetClientRect(&c);
    // Same integer formula as OnPaint, so edge - 1 is the last red column and edge the first green
    // one.
    int edge = c.Width() * 37 / 100;
    EXPECT_EQ(shot.pixelColor(edge - 1, c.Height() / 2), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(edge, c.Height() / 2), QColor(0, 255, 0));
}

TEST_F(ControlsTest, AnImageCheckBoxMadeAtRunTimeIsOwnerDrawnAndReportsItsToggles) {
    // Created at run time with a raw style and a class name of its own; PreSubclassWindow adjusts
    // the style before it shows.
    ASSERT_TRUE(dlg.check.Create("VOK_CheckBoxEx", 0x50014002, CRect(20, 100, 100, 113), &dlg, 2010));
    EXPECT_EQ(dlg.check.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    EXPECT_EQ(dlg.check.GetDlgCtrlID(), 2010);
    EXPECT_EQ(dlg.GetDlgItem(2010), &dlg.check);
    test::Pump();
    int drawn = dlg.check.drawn;
    test::Click(dlg.check.GetSafeHwnd());
    EXPECT_GT(dlg.check.drawn, drawn); // repainted at once
    test::Click(dlg.check.GetSafeHwnd());
    // Pumps, so both posted toggle messages reach OnToggled.
    test::Pump();
    ASSERT_EQ(dlg.toggles.size(), 2u);
    EXPECT_EQ(dlg.toggles[0], std::make_pair(reinterpret_cast<WPARAM>(dlg.check.GetSafeHwnd()), LPARAM(1)));
    EXPECT_EQ(dlg.toggles[1], std::make_pair(reinterpret_cast<WPARAM>(dlg.check.GetSafeHwnd()), LPARAM(0)));
    // The reflected click is handled by the check box itself, so the dialog records no BN_CLICKED
    // for it.
    EXPECT_EQ(dlg.Count(BN_CLICKED, 2010), 0u);
}

// Sends press, release, double-click and release, the order a real double click produces, straight
// to the control's widget at its centre.
void DoubleClick(HWND hwnd) {
    QWidget* w = ClientWidget(hwnd);
    QPointF at(w->width() / 2.0, w->height() / 2.0);
    QPointF global = w->mapToGlobal(at);
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

TEST_F(ControlsTest, ADoubleClickIsAClickAndADoubleClickForOwnerDrawnAndNotifyingButtons) {
    struct Case {
        const char* name;
        DWORD style;
        size_t clicks, doubleClicks;
    };
    // A plain push button turns the double click into a second click; owner-drawn and BS_NOTIFY
    // buttons report one click and one double click.
    const Case cases[] = {
        {"owner-drawn", BS_OWNERDRAW, 1, 1},
        {"notifying push button", BS_PUSHBUTTON | BS_NOTIFY, 1, 1},
        {"plain push button", BS_PUSHBUTTON, 2, 0},
    };
    int id = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CButton button;
        // ++id gives the cases ids 3001 to 3003, so counts from earlier cases never mix in.
        ASSERT_TRUE(button.Create("b", WS_CHILD | WS_VISIBLE | c.style, CRect(10, 100, 60, 120), &dlg, ++id));
        DoubleClick(button.GetSafeHwnd());
        EXPECT_EQ(dlg.Count(BN_CLICKED, id), c.clicks);
        EXPECT_EQ(dlg.Count(BN_DOUBLECLICKED, id), c.doubleClicks);
        button.DestroyWindow();
    }
    // The image check box toggles once.
    ASSERT_TRUE(dlg.check.Create("VOK_CheckBoxEx", 0x50014002, CRect(20, 100, 100, 113), &dlg, 2010));
    DoubleClick(dlg.check.GetSafeHwnd());
    // Ends at 1, not back at 0, so the double-click event did not toggle it a second time.
    EXPECT_EQ(dlg.check.checked, 1);
}

// A parent that colours its buttons: red text on blue.
class ColouringDlg : public CDialog {
public:
    ColouringDlg() : CDialog(9201) {}
    CBrush blue{RGB(0, 0, 255)};
    std::vector<std::pair<HWND, UINT>> asked;
    // Records which window asked and for which kind of control, sets red text, and returns the
    // blue brush for the background.
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
        asked.emplace_back(wnd ? wnd->GetSafeHwnd() : nullptr, ctlColor);
        dc->SetTextColor(RGB(255, 0, 0));
        return blue;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ColouringDlg, CDialog)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

class TextColourButton : public CButton {
public:
    COLORREF seen = CLR_INVALID;
    // Keeps the text colour the DC carries while drawing, which shows whether the parent's colour
    // reached the button.
    void DrawItem(LPDRAWITEMSTRUCT dis) override { seen = ::GetTextColor(dis->hDC); }
};

TEST_F(ControlsTest, OwnerDrawnButtonsAndGroupBoxesAskTheirParentForColours) {
    ColouringDlg parent;
    ASSERT_TRUE(parent.Create(9201));
    TextColourButton button;
    ASSERT_TRUE(
        button.Create("b", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 60, 30), &parent, 3101));
    CButton group;
    ASSERT_TRUE(
        group.Create("group", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, CRect(10, 40, 150, 90), &parent, 3102));
    // Grabbing makes the widget paint, which is what sends the button's colour request; the image
    // itself is not used.
    ClientWidget(button.GetSafeHwnd())->grab();
    QImage shot = ClientWidget(group.GetSafeHwnd())->grab().toImage();
    // Returns the kind of the first request from that window, or -1 if it never asked.
    auto kindFor = [&](HWND h) {
        for (auto& [hwnd, kind] : parent.asked)
            if (hwnd == h)
                return static_cast<int>(kind);
        return -1;
    };
    EXPECT_EQ(kindFor(button.GetSafeHwnd()), CTLCOLOR_BTN);
    EXPECT_EQ(button.seen, RGB(255, 0, 0));
    EXPECT_EQ(kindFor(group.GetSafeHwnd()), CTLCOLOR_STATIC);
    EXPECT_EQ(shot.pixelColor(9, 1), QColor(0, 0, 255)); // behind the title
    parent.DestroyWindow();
}

// Counts the editing messages that reach the edit's object.
class CountingEdit : public CEdit {
public:
    // Each counter rises once per message of that kind that reaches the object, whether it came
    // from a key or from the context menu.
    int undos = 0, cuts = 0, pastes = 0;
    afx_msg LRESULT OnPaste(WPARAM, LPARAM) {
        ++pastes;
        // Default lets the edit carry out the paste after it is counted.
        return Default();
    }
    afx_msg LRESULT OnUndo(WPARAM, LPARAM) {
        ++undos;
        return Default();
    }
    afx_msg LRESULT OnCut(WPARAM, LPARAM) {
        ++cuts;
        return Default();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CountingEdit, CEdit)
ON_MESSAGE(EM_UNDO, &CountingEdit::OnUndo)
ON_MESSAGE(WM_CUT, &CountingEdit::OnCut)
ON_MESSAGE(WM_PASTE, &CountingEdit::OnPaste)
END_MESSAGE_MAP()

TEST_F(ControlsTest, UndoAndCutKeysGoThroughTheEditsOwnMessages) {
    CountingEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_PASSWORD, CRect(10, 100, 120, 120), &dlg, 3201));
    QWidget* w = ClientWidget(edit.GetSafeHwnd());
    // Sends the first key combination of a platform standard shortcut, so the test follows the
    // platform's bindings rather than fixed keys.
    auto press = [&](QKeySequence::StandardKey key) {
        QKeySequence sequence(key);
        QKeyCombination combination = sequence[0];
        QKeyEvent e(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
        QCoreApplication::sendEvent(w, &e);
    };
    edit.SetWindowText("secret");
    edit.SetSel(0, -1);
    // TRUE makes the replacement undoable, so the Undo key below brings "secret" back.
    edit.ReplaceSel("new", TRUE);
    press(QKeySequence::Undo);
    EXPECT_EQ(edit.undos, 1);
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString("secret")); // a password box undoes too, and is never emptied
    // Redo after the undo leaves the text at "secret".
    press(QKeySequence::Redo);
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString("secret"));
    edit.SetSel(0, 2);
    press(QKeySequence::Cut);
    // The Cut key arrives as WM_CUT at the edit's own handler.
    EXPECT_EQ(edit.cuts, 1);
    edit.DestroyWindow();
}

// Counts the Enter presses its PreTranslateMessage sees; the first one opens a "box" that
// takes keys of its own, as an error box of the connect command does.
class EnterDlg : public CDialog {
public:
    EnterDlg() : CDialog(9201) {}
    int enters = 0;
    QLineEdit box;
    // Counts each Enter key-down; on the first it sends a space to box, a widget outside the
    // dialog, which must not add to the count. Returning FALSE lets normal handling go on.
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
            if (++enters == 1) {
                QKeyEvent answer(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
                QCoreApplication::sendEvent(&box, &answer);
            }
            return FALSE;
        }
        return CDialog::PreTranslateMessage(msg);
    }
};

TEST_F(ControlsTest, EveryKeyPressPassesPreTranslateMessageExactlyOnce) {
    EnterDlg dialog;
    ASSERT_TRUE(dialog.Create(9201));
    auto* combo = dynamic_cast<QComboBox*>(ClientWidget(dialog.GetDlgItem(15)->GetSafeHwnd()));
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(combo->lineEdit(), nullptr);
    // Enter in the combo box's own line edit, which hands it on to the combo box.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(combo->lineEdit(), &enter);
    // One press counts once, although it passes from the line edit to the combo box.
    EXPECT_EQ(dialog.enters, 1);
    // Two presses made one after the other may share an address and a time stamp.
    for (int i = 0; i < 2; ++i) {
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(ClientWidget(dialog.GetDlgItem(11)->GetSafeHwnd()), &again);
    }
    // Both repeated presses count, so the total is 1 + 2.
    EXPECT_EQ(dialog.enters, 3);
    dialog.DestroyWindow();
}

// Opens the edit's context menu and chooses the entry that sends `message`.
void ChooseFromContextMenu(HWND edit, UINT message) {
    QWidget* w = ClientWidget(edit);
    // Queued before the send below, on the expectation that by the time queued events run the menu
    // is open as the active popup.
    QTimer::singleShot(0, [message] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->data().toUInt() == message) {
                EXPECT_TRUE(action->isEnabled());
                menu->setActiveAction(action);
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(menu, &enter);
                return;
            }
        // If no entry matches, the failure is recorded and the menu is closed, so the send below
        // can return.
        ADD_FAILURE() << "no entry for message " << message;
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(w, &event);
}

TEST_F(ControlsTest, TheEditsContextMenuSendsTheEditsOwnMessages) {
    CountingEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 100, 120, 120), &dlg, 3202));
    edit.SetWindowText("abc");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Two bytes, zeroed by GHND, hold "Z" and its terminator.
    HGLOBAL block = GlobalAlloc(GHND, 2);
    std::memcpy(GlobalLock(block), "Z", 1);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    edit.SetSel(0, 1);
    ChooseFromContextMenu(edit.GetSafeHwnd(), WM_PASTE);
    EXPECT_EQ(edit.pastes, 1);
    CString text;
    edit.GetWindowText(text);
    // "Z" pasted over the selected first character of "abc" gives "Zbc".
    EXPECT_EQ(text, CString("Zbc"));
    ChooseFromContextMenu(edit.GetSafeHwnd(), EM_UNDO);
    EXPECT_EQ(edit.undos, 1);
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString("abc"));
    edit.SetSel(1, 2);
    ChooseFromContextMenu(edit.GetSafeHwnd(), WM_CUT);
    EXPECT_EQ(edit.cuts, 1);
    edit.DestroyWindow();
}

TEST_F(ControlsTest, AnEditKeepsItsStylesAndUndoesAReplacedSelection) {
    auto* line = dynamic_cast<QLineEdit*>(ClientWidget(dlg.edit.GetSafeHwnd()));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->echoMode(), QLineEdit::Password);
    dlg.edit.SetWindowText(KSTR("비밀번호"));
    CString text;
    dlg.edit.GetWindowText(text);
    EXPECT_EQ(text, KSTR("비밀번호"));
    dlg.edit.SetSel(0, -1);
    dlg.edit.ReplaceSel("abc", TRUE);
    dlg.edit.GetWindowText(text);
    EXPECT_EQ(text, CString("abc"));
    EXPECT_TRUE(dlg.edit.CanUndo());
    dlg.edit.Undo();
    dlg.edit.GetWindowText(text);
    EXPECT_EQ(text, KSTR("비밀번호"));
    dlg.edit.Undo(); // the platform's undo is one step: again redoes
    dlg.edit.GetWindowText(text);
    EXPECT_EQ(text, CString("abc"));
    dlg.edit.SetReadOnly(TRUE);
    EXPECT_TRUE(dlg.edit.GetStyle() & ES_READONLY);
    EXPECT_TRUE(line->isReadOnly());
    dlg.edit.EnableWindow(FALSE);
    EXPECT_TRUE(dlg.edit.GetStyle() & WS_DISABLED);
    EXPECT_FALSE(line->isEnabled());
}

TEST_F(ControlsTest, TheClipboardCarriesCp949TextAndRefusesASecondOpener) {
    ASSERT_TRUE(OpenClipboard(dlg.GetSafeHwnd()));
    // While the dialog holds the clipboard, a second open is refused.
    EXPECT_FALSE(OpenClipboard(dlg.edit.GetSafeHwnd()));
    EmptyClipboard();
    const CString& korean = KSTR("붙여넣기");
    // Length plus one byte; GHND zeroes the block, so copying only the length still leaves a
    // terminator.
    HGLOBAL block = GlobalAlloc(GHND, static_cast<size_t>(korean.GetLength()) + 1);
    std::memcpy(GlobalLock(block), korean.GetString(), static_cast<size_t>(korean.GetLength()));
    GlobalUnlock(block);
    EXPECT_NE(SetClipboardData(CF_TEXT, block), nullptr);
    EXPECT_TRUE(CloseClipboard());

    ASSERT_TRUE(OpenClipboard(dlg.edit.GetSafeHwnd()));
    HANDLE data = GetClipboardData(CF_TEXT);
    ASSERT_NE(data, nullptr);
    // The bytes read back are the same CP949 bytes that were stored.
    EXPECT_EQ(CString(static_cast<const char*>(GlobalLock(data))), korean);
    CloseClipboard();

    dlg.edit.SetWindowText("x");
    dlg.edit.SetSel(1, 1);
    dlg.edit.Paste();
    CString text;
    dlg.edit.GetWindowText(text);
    // Pasting with the caret after "x" appends the clipboard text.
    EXPECT_EQ(text, CString("x") + korean);
}

TEST_F(ControlsTest, AComboBoxKeepsItsItemsAndReportsOnlyTheUsersChoice) {
    EXPECT_EQ(dlg.combo.GetCount(), 0);
    EXPECT_EQ(dlg.combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(dlg.combo.AddString(KSTR("K1-서울")), 0);
    EXPECT_EQ(dlg.combo.AddString("C2-beijing"), 1);
    EXPECT_EQ(dlg.combo.GetCount(), 2);
    CString item;
    dlg.combo.GetLBText(0, item);
    EXPECT_EQ(item, KSTR("K1-서울"));
    EXPECT_EQ(dlg.combo.SetCurSel(1), 1);
    EXPECT_EQ(dlg.combo.GetCurSel(), 1);
    // Setting the selection from code sends no CBN_SELCHANGE; only a user's choice does.
    EXPECT_EQ(dlg.Count(CBN_SELCHANGE, 15), 0u);
    auto* box = dynamic_cast<QComboBox*>(ClientWidget(dlg.combo.GetSafeHwnd()));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isEditable());
    box->setCurrentIndex(0);
    // Emits the signal a user's choice raises, after which exactly one CBN_SELCHANGE is counted.
    box->activated(0);
    EXPECT_EQ(dlg.Count(CBN_SELCHANGE, 15), 1u);
    EXPECT_EQ(dlg.combo.GetCurSel(), 0);
    // An index past the two items fails and also clears the selection.
    EXPECT_EQ(dlg.combo.SetCurSel(5), CB_ERR);
    EXPECT_EQ(dlg.combo.GetCurSel(), CB_ERR);
}

TEST_F(ControlsTest, ANotifyingLabelReportsClicks) {
    test::Click(dlg.label.GetSafeHwnd());
    EXPECT_EQ(dlg.Count(STN_CLICKED, 10), 1u);
    // Without SS_NOTIFY the click is not reported, so the count stays at 1.
    dlg.label.ModifyStyle(SS_NOTIFY, 0);
    test::Click(dlg.label.GetSafeHwnd());
    EXPECT_EQ(dlg.Count(STN_CLICKED, 10), 1u);
}

} // namespace
