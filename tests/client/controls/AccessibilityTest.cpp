// What a screen reader learns of the skinned window and its controls through Qt accessibility:
// roles, names and states, the caption buttons painted on the frame, and their actions.
#include "client/controls/SkinDlg.h"
#include "client/controls/VOK_ButtonEx.h"
#include "client/controls/VOK_CheckBoxEx.h"
#include "platform/framework/QtBridge.h"
#include "tests/client/controls/TestResources.h"
#include "tests/support/GuiApp.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace qvpn;
using VOK::VOK_Control::VOK_ButtonEx;
using VOK::VOK_Control::VOK_CheckBoxEx;

// The accessible interface of the widget standing for a window's client area; the frame itself is
// reached through WindowWidget instead.
QAccessibleInterface* Of(HWND hwnd) {
    return QAccessible::queryAccessibleInterface(ClientWidget(hwnd));
}

// Expected names are written as UTF-8 literals and compared as Qt strings, so the Korean texts
// match exactly.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Fixture around one skinned window made from template 102 and shown, keeping the frame's
// accessible interface in frame for the tests to query.
class SkinAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::AddTestResources();
        // An ASSERT in SetUp ends the test before frame is used when the window cannot be created.
        ASSERT_TRUE(window.Create(102));
        window.ShowWindow(SW_SHOW);
        // Runs pending events after showing, before the accessible tree and its rectangles are
        // read.
        test::Pump();
        frame = QAccessible::queryAccessibleInterface(WindowWidget(window.GetSafeHwnd()));
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override {
        // IsWindow keeps TearDown from destroying a window that is already gone.
        if (::IsWindow(window.GetSafeHwnd()))
            window.DestroyWindow();
    }
    // The frame's child of that name, or nullptr.
    QAccessibleInterface* FrameChild(const QString& name) {
        // Scans the frame's children in index order and returns the first whose Name matches, so a
        // button that leaves the tree makes this return nullptr.
        for (int i = 0; i < frame->childCount(); ++i)
            if (QAccessibleInterface* c = frame->child(i); c && c->text(QAccessible::Name) == name)
                return c;
        return nullptr;
    }
    // The id must name an existing item of the window, since the result of GetDlgItem is used
    // directly.
    QAccessibleInterface* Item(int id) { return Of(window.GetDlgItem(id)->GetSafeHwnd()); }
    // Sends a synthetic mouse event straight to the frame widget, mapping the screen point to
    // frame-local coordinates.
    void FrameMouse(QEvent::Type type, QPoint screen, Qt::MouseButtons buttons) {
        QWidget* w = WindowWidget(window.GetSafeHwnd());
        QPointF local = w->mapFromGlobal(QPointF(screen));
        // Moves carry no changed button while presses and releases name the left one; buttons is
        // the held set after the event.
        Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, local, QPointF(screen), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    CSkinDlg window;
    QAccessibleInterface* frame = nullptr;
};

TEST_F(SkinAccessibilityTest, TheWindowAndItsCaptionButtonsArePushButtonsInTheirPlaces) {
    EXPECT_EQ(frame->role(), QAccessible::Dialog);
    EXPECT_EQ(frame->text(QAccessible::Name), U("Quorilan VPN"));
    QAccessibleInterface* minimize = FrameChild(U("최소화"));
    QAccessibleInterface* close = FrameChild(U("닫기"));
    ASSERT_NE(minimize, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(minimize->role(), QAccessible::Button);
    EXPECT_EQ(close->role(), QAccessible::Button);
    EXPECT_EQ(close->parent(), frame);
    // The close button is the frame's last accessible child.
    EXPECT_EQ(frame->indexOfChild(close), frame->childCount() - 1);
    // Where the skin paints them: the close button right of the minimize button on the caption.
    CRect w;
    window.GetWindowRect(&w);
    QRect c = close->rect(), m = minimize->rect();
    // QRect::right() is inclusive, so minimize's right edge plus one being close's left edge means
    // the two touch with no gap.
    EXPECT_EQ(m.right() + 1, c.left());
    EXPECT_EQ(c.size(), m.size());
    EXPECT_GT(c.width(), 0);
    // Both buttons must lie inside the top 40 pixels of the window rectangle.
    EXPECT_TRUE(QRect(w.left, w.top, w.Width(), 40).contains(c));
    // Hit testing at the close rectangle's centre must return the very interface found by name.
    EXPECT_EQ(frame->childAt(c.center().x(), c.center().y()), close);
    EXPECT_FALSE(close->state().pressed);
    // A move, then a press, as a real click arrives; only the button under the pointer reports
    // pressed.
    FrameMouse(QEvent::MouseMove, c.center(), Qt::NoButton);
    FrameMouse(QEvent::MouseButtonPress, c.center(), Qt::LeftButton);
    EXPECT_TRUE(close->state().pressed);
    EXPECT_FALSE(minimize->state().pressed);
}

TEST_F(SkinAccessibilityTest, PressingMinimizeMinimizesAndLeavesOnlyClose) {
    QAccessibleInterface* minimize = FrameChild(U("최소화"));
    ASSERT_NE(minimize, nullptr);
    ASSERT_NE(minimize->actionInterface(), nullptr);
    EXPECT_TRUE(
        minimize->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Counted before the action, to check that exactly one child disappears.
    int before = frame->childCount();
    // The accessible press action works the button without any mouse events.
    minimize->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Minimizing may finish later, so the test waits on IsIconic before looking at the tree.
    ASSERT_TRUE(test::WaitUntil([&] { return window.IsIconic() != FALSE; }));
    EXPECT_EQ(FrameChild(U("최소화")), nullptr);
    EXPECT_NE(FrameChild(U("닫기")), nullptr);
    EXPECT_EQ(frame->childCount(), before - 1);
}

// One control of template 102: its test-name suffix, dialog item id, expected role and expected
// accessible name.
struct ItemCase {
    const char* label;
    int id;
    QAccessible::Role role;
    // An empty name expects the control to have no accessible name, as for the banner.
    const char* name; // UTF-8
};

// Runs the shared fixture once per ItemCase, so each control is checked on a freshly created
// window.
class SkinItemAccessibilityTest : public SkinAccessibilityTest,
                                  public ::testing::WithParamInterface<ItemCase> {};

TEST_P(SkinItemAccessibilityTest, TellsItsRoleAndName) {
    QAccessibleInterface* item = Item(GetParam().id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), GetParam().role);
    EXPECT_EQ(item->text(QAccessible::Name), U(GetParam().name));
}

// Fields are named after the label beside them, not the one just before them in the template.
INSTANTIATE_TEST_SUITE_P(
    Template102, SkinItemAccessibilityTest,
    ::testing::Values(ItemCase{"user_label", 1006, QAccessible::StaticText, "사용자 아이디:"},
                      ItemCase{"user_edit", 1011, QAccessible::EditableText, "사용자 아이디:"},
                      ItemCase{"password_edit", 1012, QAccessible::EditableText, "비밀번호:"},
                      ItemCase{"server_combo", 1004, QAccessible::ComboBox, "접속 서버선택"},
                      ItemCase{"status_group", 1005, QAccessible::Grouping, "연결 상태 정보"},
                      ItemCase{"info_button", 1018, QAccessible::Button, "서버정보"},
                      ItemCase{"banner", 1017, QAccessible::Graphic, ""}),
    [](const ::testing::TestParamInfo<ItemCase>& info) { return info.param.label; });

// The password state follows the edit, and a field's name follows its label's current text, so the
// name is read each time it is asked for.
TEST_F(SkinAccessibilityTest, ThePasswordFieldSaysSoAndARenamedLabelRenamesItsField) {
    EXPECT_TRUE(Item(1012)->state().passwordEdit);
    EXPECT_FALSE(Item(1011)->state().passwordEdit);
    // Item 1007 is the label that names the password field 1012; changing its text must rename
    // both.
    window.GetDlgItem(1007)->SetWindowText(KSTR("암호:"));
    EXPECT_EQ(Item(1012)->text(QAccessible::Name), U("암호:"));
    EXPECT_EQ(Item(1007)->text(QAccessible::Name), U("암호:"));
}

// Fixture building two image controls by hand on dialog 9300: a checkbox and a push button, each
// given a generated colour-strip bitmap before it is created.
class ImageControlAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::AddTestResources();
        ASSERT_TRUE(dialog.Create(9300));
        ASSERT_TRUE(
            box.SetBitmap(test::BitmapOf(test::Strip(52, 13, {Qt::red, Qt::green, Qt::blue, Qt::yellow}))));
        // The caption is set after Create, so the accessible name comes from the window text.
        ASSERT_TRUE(box.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_NOTIFY | BS_CHECKBOX,
                               CRect(20, 150, 140, 166), &dialog, 2010));
        box.SetWindowText(KSTR("아이디 저장"));
        button.m_nFrameKind = 1;
        button.m_bHorizontal = 1;
        ASSERT_TRUE(button.SetBitmap(test::BitmapOf(test::Strip(360, 37, {Qt::red, Qt::green, Qt::blue}))));
        ASSERT_TRUE(button.Create(KSTR("연결"), WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(20, 20, 140, 57),
                                  &dialog, 2011));
    }
    void TearDown() override { dialog.DestroyWindow(); }
    CDialog dialog{9300};
    VOK_CheckBoxEx box;
    VOK_ButtonEx button;
};

TEST_F(ImageControlAccessibilityTest, TheImageCheckBoxIsACheckBoxThatTellsItsState) {
    QAccessibleInterface* item = Of(box.GetSafeHwnd());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), QAccessible::CheckBox);
    EXPECT_EQ(item->text(QAccessible::Name), U("아이디 저장"));
    EXPECT_TRUE(item->state().checkable);
    EXPECT_FALSE(item->state().checked);
    // A click toggles the check, and both the accessible state and GetCheck report it.
    test::Click(box.GetSafeHwnd());
    EXPECT_TRUE(item->state().checked);
    EXPECT_EQ(box.GetCheck(), BST_CHECKED);
    // A screen reader toggles it as a click would.
    ASSERT_NE(item->actionInterface(), nullptr);
    // The toggle action flips it back and also clears m_bChecked, so the accessible action and a
    // click change the same state.
    item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(item->state().checked);
    EXPECT_EQ(box.m_bChecked, 0);
}

TEST_F(ImageControlAccessibilityTest, TheImageButtonIsAPushButtonNamedByItsCaption) {
    QAccessibleInterface* item = Of(button.GetSafeHwnd());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), QAccessible::Button);
    EXPECT_EQ(item->text(QAccessible::Name), U("연결"));
    // Disabling after the interface was obtained still shows in its state, so states are read
    // live.
    button.EnableWindow(FALSE);
    EXPECT_TRUE(item->state().disabled);
}

} // namespace
