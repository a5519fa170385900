// The focus-coloured edit: which edit turns blue, and its own paste path with undo.
#include "client/controls/FocusEditCtrl.h"
#include "platform/framework/QtBridge.h"
#include "tests/client/controls/TestResources.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <cstring>

#include <gtest/gtest.h>

namespace {

using namespace qvpn;

// The background a focused edit paints; the tests compare exact pixels against it.
const QColor kBlue(117, 210, 255);

// Dialog 9300 with two focus edits bound to items 12 and 13 by DoDataExchange, counting the
// parent's focus notifications from item 12.
class EditDialog : public CDialog {
public:
    EditDialog() : CDialog(9300) {}
    CFocusEditCtrl id, password;
    int focusNotices = 0;
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, 12, id);
        DDX_Control(dx, 13, password);
    }
    // Handles both EN_SETFOCUS and EN_KILLFOCUS from the id edit, so any focus change there raises
    // the count.
    afx_msg void OnIdFocus() { ++focusNotices; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(EditDialog, CDialog)
ON_EN_SETFOCUS(12, &EditDialog::OnIdFocus)
ON_EN_KILLFOCUS(12, &EditDialog::OnIdFocus)
END_MESSAGE_MAP()

void PutOnClipboard(const CString& text) {
    // An ASSERT failure here returns from this helper only, after recording the failure.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // One extra byte for the terminator; GHND zero-fills the block, so copying only the text bytes
    // leaves it terminated.
    HGLOBAL block = GlobalAlloc(GHND, static_cast<size_t>(text.GetLength()) + 1);
    std::memcpy(GlobalLock(block), text.GetString(), static_cast<size_t>(text.GetLength()));
    GlobalUnlock(block);
    // After SetClipboardData the clipboard owns the block, so it is not freed here.
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

class FocusEditCtrlTest : public ::testing::Test {
protected:
    // UpdateData(FALSE) runs DoDataExchange, which subclasses items 12 and 13 into the two edits,
    // before the dialog is made the active window.
    void SetUp() override {
        test::AddTestResources();
        ASSERT_TRUE(dialog.Create(9300));
        dialog.UpdateData(FALSE);
        QWidget* top = WindowWidget(dialog.GetSafeHwnd());
        top->activateWindow();
        QApplication::setActiveWindow(top);
        // Activation arrives through events; waiting here gives the Focus helper an active window
        // to work in.
        ASSERT_TRUE(test::WaitUntil([&] { return top->isActiveWindow(); }));
    }
    void TearDown() override { dialog.DestroyWindow(); }
    void Focus(CWnd& wnd) {
        wnd.SetFocus();
        // SetFocus may take effect only after events are processed, hence the wait for GetFocus to
        // report the control.
        ASSERT_TRUE(test::WaitUntil([&] { return CWnd::GetFocus() == &wnd; }));
    }
    QColor Back(CWnd& edit) {
        CRect r;
        edit.GetClientRect(&r);
        // Samples 4 pixels in from the right edge at mid-height, away from text drawn from the
        // left.
        return test::ClientPixel(edit.GetSafeHwnd(), r.right - 4, r.Height() / 2);
    }
    CString Text(CWnd& edit) {
        CString text;
        edit.GetWindowText(text);
        return text;
    }
    EditDialog dialog;
};

TEST_F(FocusEditCtrlTest, OnlyTheFocusedEditIsBlue) {
    Focus(dialog.id);
    EXPECT_EQ(Back(dialog.id), kBlue);
    EXPECT_NE(Back(dialog.password), kBlue);
    // The count before focus leaves the id edit; the kill-focus notice must raise it.
    int notices = dialog.focusNotices;
    Focus(dialog.password);
    EXPECT_NE(Back(dialog.id), kBlue);
    EXPECT_EQ(Back(dialog.password), kBlue);
    EXPECT_GT(dialog.focusNotices, notices); // the parent still hears of it
}

// A named way of putting the id edit into a state in which it must not take the focus colour.
struct LockedCase {
    const char* name;
    std::function<void(CFocusEditCtrl&)> lock;
};

class FocusEditLockedTest : public FocusEditCtrlTest, public ::testing::WithParamInterface<LockedCase> {};

TEST_P(FocusEditLockedTest, NeverTurnsBlue) {
    Focus(dialog.id);
    // The lock comes after focusing and SetFocus is asked again, so the colour is checked on an
    // edit asked for focus while locked.
    GetParam().lock(dialog.id);
    dialog.id.SetFocus();
    EXPECT_NE(Back(dialog.id), kBlue);
    // Asks the dialog for the edit's colour brush as painting would, and checks it is not the
    // focus brush.
    CClientDC dc(&dialog);
    LRESULT brush = dialog.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc.GetSafeHdc()),
                                       reinterpret_cast<LPARAM>(dialog.id.GetSafeHwnd()));
    EXPECT_NE(reinterpret_cast<HGDIOBJ>(brush), dialog.id.m_brFocus.GetSafeHandle());
}

INSTANTIATE_TEST_SUITE_P(
    States, FocusEditLockedTest,
    ::testing::Values(LockedCase{"read_only", [](CFocusEditCtrl& e) { e.SetReadOnly(TRUE); }},
                      LockedCase{"disabled", [](CFocusEditCtrl& e) { e.EnableWindow(FALSE); }}),
    [](const ::testing::TestParamInfo<LockedCase>& info) { return std::string(info.param.name); });

TEST_F(FocusEditCtrlTest, APasteReplacesTheSelectionAndCanBeUndone) {
    dialog.password.SetWindowText("abcd");
    PutOnClipboard(KSTR("붙임"));
    // Selects characters 1 to 3, "bc", so the paste gives "a" + pasted text + "d".
    dialog.password.SetSel(1, 3);
    dialog.password.Paste();
    EXPECT_EQ(Text(dialog.password), KSTR("a붙임d"));
    // A single Undo restores the whole text from before the paste.
    dialog.password.Undo();
    EXPECT_EQ(Text(dialog.password), CString("abcd"));
}

TEST_F(FocusEditCtrlTest, ABusyClipboardBeepsAndChangesNothingWhateverAskedForThePaste) {
    MessageBoxRecorder recorder;
    PutOnClipboard("xyz");
    dialog.id.SetWindowText("abcd");
    Focus(dialog.id);
    // The dialog holds the clipboard open for all three attempts below, so it is busy for each.
    ASSERT_TRUE(OpenClipboard(dialog.GetSafeHwnd()));
    // Three paste requests follow: the Paste call, Ctrl+V and Shift+Insert.
    dialog.id.Paste();
    // Ctrl+V carries its control character as the event text, as a keyboard sends it.
    QKeyEvent ctrlV(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, "\x16");
    QCoreApplication::sendEvent(ClientWidget(dialog.id.GetSafeHwnd()), &ctrlV);
    QKeyEvent shiftInsert(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
    QCoreApplication::sendEvent(ClientWidget(dialog.id.GetSafeHwnd()), &shiftInsert);
    CloseClipboard();
    EXPECT_EQ(Text(dialog.id), CString("abcd"));
    // One exclamation beep per attempt, three in all, and the text is untouched.
    EXPECT_EQ(recorder.Beeps(), (std::vector<UINT>(3, MB_ICONEXCLAMATION)));
}

TEST_F(FocusEditCtrlTest, AReadOnlyEditTakesNoPaste) {
    MessageBoxRecorder recorder;
    PutOnClipboard("xyz");
    dialog.id.SetWindowText("abcd");
    // Read-only is set after the text, so the refusal comes from the style.
    dialog.id.SetReadOnly(TRUE);
    dialog.id.Paste();
    EXPECT_EQ(Text(dialog.id), CString("abcd"));
    // A read-only edit refuses silently, unlike the busy clipboard, which beeps.
    EXPECT_TRUE(recorder.Beeps().empty());
}

} // namespace
