// Dialogs from templates: layout in dialog units, modal runs and their keys, message boxes.
#include "client/res/ClientResources.h"
#include "platform/framework/Afx.h"
#include "platform/framework/GdiInternal.h"
#include "platform/framework/QtBridge.h"
#include "tests/support/GuiApp.h"

#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace qvpn;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Eight controls, each given as class, text, id, x, y, cx, cy, style and extended style, with
// position and size in dialog units.
const DialogItemTemplate kSampleItems[] = {
    {"Static", "레이블", 10, 7, 7, 60, 8, kChild | SS_LEFT, 0},
    {"Edit", "", 11, 70, 6, 100, 14, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
    {"Button", "누르기", 12, 7, 30, 50, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {"Button", "체크", 13, 70, 30, 60, 10, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {"Button", "그룹", 14, 5, 50, 180, 40, kChild | BS_GROUPBOX, 0},
    {"ComboBox", "", 15, 10, 62, 100, 60, kChild | WS_VSCROLL | CBS_DROPDOWN, 0},
    {"msctls_progress32", "", 16, 10, 78, 170, 8, kChild | WS_BORDER, 0},
    {"Button", "확인", IDOK, 120, 95, 50, 14, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
};
// Template 9001: 200 by 115 dialog units with a 9-point font, which sets the base units for every
// conversion.
const DialogTemplate kSampleDialogs[] = {
    {9001, "견본", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 200,
     115, "MS Shell Dlg", 9, kSampleItems, std::size(kSampleItems)},
};
const ResourceSet kSampleSet{kSampleDialogs, 1, nullptr, 0, nullptr, 0, nullptr, 0};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::GuiApp();
        AddResourceSet(&kSampleSet);
        // Template 102 and the other ids the sample set lacks are looked up in the client's set.
        AddResourceSet(&ClientResources());
    }
};

// A child's rectangle in the dialog's client coordinates, or all zeros when no child has that id.
RECT ChildRect(CWnd& dialog, int id) {
    RECT r{};
    CWnd* item = dialog.GetDlgItem(id);
    if (!item)
        return r;
    item->GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    return r;
}

TEST_F(DialogTest, ControlsLandWhereTheirDialogUnitsSay) {
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(9001));
    SIZE base = DialogBaseUnits("MS Shell Dlg", 9);
    for (const DialogItemTemplate& item : kSampleItems) {
        SCOPED_TRACE(item.id);
        // Each control's expected pixels are worked out from the same base units the dialog uses.
        RECT expected = DialogUnitsToPixels(base, item.x, item.y, item.cx, item.cy);
        RECT actual = ChildRect(dialog, item.id);
        EXPECT_EQ(actual.left, expected.left);
        EXPECT_EQ(actual.top, expected.top);
        EXPECT_EQ(actual.right, expected.right);
        if (std::string(item.className) != "ComboBox") { // the box is one line; the list drops down
            EXPECT_EQ(actual.bottom, expected.bottom);
        }
    }
    CRect client;
    dialog.GetClientRect(&client);
    // Converting the template's whole size from (0,0) gives the client width and height.
    RECT whole = DialogUnitsToPixels(base, 0, 0, 200, 115);
    EXPECT_EQ(client.Width(), whole.right);
    EXPECT_EQ(client.Height(), whole.bottom);
    dialog.DestroyWindow();
}

TEST_F(DialogTest, MainTemplateBannerAndCheckBoxesFitTheReferenceLayout) {
    SIZE base = DialogBaseUnits("MS Shell Dlg", 9);
    RECT banner = DialogUnitsToPixels(base, 7, 4, 219, 73);
    // On the reference system the 381 x 126 banner filled 219 x 73 units.
    EXPECT_NEAR(banner.right - banner.left, 381, 8);
    EXPECT_NEAR(banner.bottom - banner.top, 126, 6);
    // The template's own controls, against where they were on the reference system.
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(102));
    struct Reference {
        int id;
        RECT pixels; // the combo box's bottom is its one-line box, not the template's list height
    } references[] = {{1012, {137, 173, 396, 198}},  // password box
                      {1008, {19, 240, 105, 254}},   // "접속 서버선택"
                      {1004, {112, 235, 313, 0}},    // server combo box
                      {1005, {12, 264, 396, 348}},   // "연결 상태 정보" group
                      {1010, {233, 354, 320, 378}}}; // second button
    for (const Reference& r : references) {
        SCOPED_TRACE(r.id);
        RECT actual = ChildRect(dialog, r.id);
        EXPECT_NEAR(actual.left, r.pixels.left, 8);
        EXPECT_NEAR(actual.right, r.pixels.right, 8);
        EXPECT_NEAR(actual.top, r.pixels.top, 6);
        // A zero bottom means the bottom is not checked, as with the combo box.
        if (r.pixels.bottom) {
            EXPECT_NEAR(actual.bottom, r.pixels.bottom, 6);
        }
    }
    // The run-time check boxes (pixels 210..223) sit between the password box and the server row.
    EXPECT_LT(ChildRect(dialog, 1012).bottom, 210);
    EXPECT_GT(ChildRect(dialog, 1008).top, 223);
    EXPECT_GT(ChildRect(dialog, 1004).top, 223);
    dialog.DestroyWindow();
}

TEST_F(DialogTest, BitmapStaticTakesTheBitmapsOwnSize) {
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(102));
    CRect banner = ChildRect(dialog, 1017);
    // The static takes the bitmap's own 381 by 126 pixels rather than its template size.
    EXPECT_EQ(banner.Width(), 381);
    EXPECT_EQ(banner.Height(), 126);
    dialog.DestroyWindow();
}

TEST_F(DialogTest, TheBannersClientEdgeIsSunkenAroundTheBitmap) {
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(102));
    CWnd* banner = dialog.GetDlgItem(1017);
    ASSERT_NE(banner, nullptr);
    QImage shot = ClientWidget(banner->GetSafeHwnd())->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(381, 126));
    // r and b are the last column and the last row.
    const int r = shot.width() - 1, b = shot.height() - 1;
    auto at = [&](int x, int y) { return shot.pixelColor(x, y).rgb(); };
    auto sys = [](int index) { return ToQColor(GetSysColor(index)).rgb(); };
    // Shadow over the top and left, light under the bottom and right, two rings deep.
    EXPECT_EQ(at(0, 60), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(at(200, 0), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(at(1, 60), sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(at(200, 1), sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(at(r, 60), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(at(200, b), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(at(r - 1, 60), sys(COLOR_3DLIGHT));
    EXPECT_EQ(at(200, b - 1), sys(COLOR_3DLIGHT));
    // The bitmap starts inside the edge.
    HBITMAP bitmap = LoadBitmapA(nullptr, MAKEINTRESOURCEA(163));
    ASSERT_NE(bitmap, nullptr);
    const QImage& art = GdiAs<BitmapObj>(bitmap, GdiKind::Bitmap)->image;
    // The two-pixel edge shifts the bitmap by 2, so (2,2) shows bitmap pixel (0,0) and (100,50)
    // shows (98,48).
    EXPECT_EQ(at(2, 2), art.pixelColor(0, 0).rgb());
    EXPECT_EQ(at(100, 50), art.pixelColor(98, 48).rgb());
    DeleteObject(bitmap);
    // A static without the style keeps its pixels to the border.
    QImage label = ClientWidget(dialog.GetDlgItem(1006)->GetSafeHwnd())->grab().toImage();
    // The label's corner is not the shadow colour, so it has no sunken edge.
    EXPECT_NE(label.pixelColor(0, 0).rgb(), sys(COLOR_BTNSHADOW));
    dialog.DestroyWindow();
}

// Counts OK, Cancel and clicks of button 12; onInit, if set, is queued from OnInitDialog and runs
// once the modal run has begun.
class KeyDialog : public CDialog {
public:
    KeyDialog() : CDialog(9001) {}
    int ok = 0, cancel = 0, clicked = 0;
    std::function<void(KeyDialog&)> onInit;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (onInit)
            QTimer::singleShot(0, [this] { onInit(*this); });
        return TRUE;
    }
    void OnOK() override {
        ++ok;
        CDialog::OnOK();
    }
    void OnCancel() override {
        ++cancel;
        CDialog::OnCancel();
    }
    afx_msg void OnPress() {
        ++clicked;
        // Ends the run with 77, the result the Enter-on-button case expects.
        EndDialog(77);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(KeyDialog, CDialog)
ON_BN_CLICKED(12, &KeyDialog::OnPress)
END_MESSAGE_MAP()

void PressKey(CWnd* target, int key) {
    // Sends a press and a release straight to the target's widget, without going through focus.
    QWidget* w = ClientWidget(target->GetSafeHwnd());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

TEST_F(DialogTest, ModalKeysAndCloseEndTheDialogAsThePlatformDoes) {
    struct Case {
        const char* name;
        std::function<void(KeyDialog&)> act;
        INT_PTR result;
        int ok, cancel, clicked;
    };
    const Case cases[] = {
        {"enter in an edit is OK",
         [](KeyDialog& d) {
             d.GetDlgItem(11)->SetFocus();
             PressKey(d.GetDlgItem(11), Qt::Key_Return);
         },
         IDOK, 1, 0, 0},
        {"escape is cancel", [](KeyDialog& d) { PressKey(d.GetDlgItem(11), Qt::Key_Escape); }, IDCANCEL, 0, 1,
         0},
        {"close is cancel", [](KeyDialog& d) { d.PostMessage(WM_CLOSE); }, IDCANCEL, 0, 1, 0},
        {"enter on a focused push button clicks it",
         [](KeyDialog& d) {
             d.GetDlgItem(12)->SetFocus();
             PressKey(d.GetDlgItem(12), Qt::Key_Return);
         },
         77, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDialog dialog;
        dialog.onInit = c.act;
        INT_PTR result = dialog.DoModal();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dialog.ok, c.ok);
        EXPECT_EQ(dialog.cancel, c.cancel);
        EXPECT_EQ(dialog.clicked, c.clicked);
        // When DoModal returns, the window is gone in every case.
        EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
    }
}

TEST_F(DialogTest, KeysOfAQtWindowOwnedByTheDialogAreNotTheDialogs) {
    KeyDialog dialog;
    dialog.onInit = [](KeyDialog& d) {
        // Like a message box or a combo box's list: its own window over the dialog.
        QWidget popup(ClientWidget(d.GetSafeHwnd()), Qt::Tool);
        popup.show();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(&popup, &enter);
        // Enter in a tool window owned by the dialog does not trigger OK; the run is then ended
        // with 5.
        EXPECT_EQ(d.ok, 0);
        d.EndDialog(5);
    };
    EXPECT_EQ(dialog.DoModal(), 5);
}

TEST_F(DialogTest, ClosingTheOnlyOtherWindowDoesNotEndAModalRun) {
    // Inside the application's message loop, as a program that runs one has it.
    INT_PTR first = 0, second = 0;
    // Run from inside the application's loop, so each DoModal nests in it as it does in the
    // program.
    QTimer::singleShot(0, [&] {
        KeyDialog dialog;
        dialog.onInit = [](KeyDialog& d) {
            d.ShowWindow(SW_HIDE);
            // Like a message box shown and closed while the main window is not shown yet.
            auto* box = new QWidget;
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->show();
            // With the dialog hidden, this box is the only window shown; closing it must leave the
            // run going until the timer ends it with 9.
            box->close();
            QTimer::singleShot(50, [&d] {
                d.ShowWindow(SW_SHOW);
                d.EndDialog(9);
            });
        };
        first = dialog.DoModal();
        KeyDialog later;
        // A second run afterwards must also last until its own timer ends it with 10.
        later.onInit = [](KeyDialog& d) { QTimer::singleShot(20, [&d] { d.EndDialog(10); }); };
        second = later.DoModal();
        // Leaves the outer loop, so exec below returns.
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_EQ(first, 9);
    EXPECT_EQ(second, 10);
}

TEST_F(DialogTest, TabWalksTheTabStopsInTemplateOrder) {
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(9001));
    dialog.GetDlgItem(11)->SetFocus();
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
        PressKey(CWnd::GetFocus(), Qt::Key_Tab);
        order.push_back(CWnd::GetFocus() ? CWnd::GetFocus()->GetDlgCtrlID() : 0);
    }
    // From the edit, Tab goes to 12 and 13, skips the controls without WS_TABSTOP, reaches OK and
    // wraps back to the edit.
    EXPECT_EQ(order, (std::vector<int>{12, 13, IDOK, 11}));
    dialog.DestroyWindow();
}

TEST_F(DialogTest, MessageBoxHookAnswersAndRecordsEachBox) {
    MessageBoxRecorder recorder;
    // The yes/no box is answered IDNO; the OK-only box from AfxMessageBox still yields IDOK.
    recorder.Answer(IDNO);
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(9001));
    int answer = dialog.MessageBox(KSTR("종료 하시겠습니까?"), "Quorilan VPN", MB_YESNO);
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(AfxMessageBox(103), IDOK);
    auto boxes = recorder.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The owner recorded is the dialog whose MessageBox was called.
    EXPECT_EQ(boxes[0].owner, dialog.GetSafeHwnd());
    EXPECT_EQ(boxes[0].text, KSTR("종료 하시겠습니까?"));
    EXPECT_EQ(boxes[0].caption, CString("Quorilan VPN"));
    EXPECT_EQ(boxes[0].type, MB_YESNO);
    // AfxMessageBox with a number shows that string resource with an OK button.
    EXPECT_EQ(boxes[1].text, KSTR("Windows 소켓을 초기화하지 못했습니다."));
    EXPECT_EQ(boxes[1].type, MB_OK);
    dialog.DestroyWindow();
}

// Answers WM_QUERYDRAGICON with the client's icon and counts the questions.
class DragIconDialog : public CDialog {
public:
    DragIconDialog() : CDialog(9001) {}
    HICON icon = nullptr;
    int asked = 0;
    // Counts each request and returns the icon as the cursor type that the message's handler
    // returns.
    afx_msg HCURSOR OnQueryDragIcon() {
        ++asked;
        return static_cast<HCURSOR>(icon);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DragIconDialog, CDialog)
ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

class MinimizedIconTest : public DialogTest, public ::testing::WithParamInterface<bool> {};

// Run with and without an icon set: minimizing asks once only when no icon is set, and restoring
// never asks again.
TEST_P(MinimizedIconTest, AMinimizedWindowWithoutAnIconAsksForOne) {
    bool iconSet = GetParam();
    DragIconDialog dialog;
    dialog.icon = LoadIconA(nullptr, "ICON5.ICO");
    ASSERT_NE(dialog.icon, nullptr);
    ASSERT_TRUE(dialog.Create(9001));
    if (iconSet)
        dialog.SetIcon(dialog.icon, TRUE);
    QWidget* window = WindowWidget(dialog.GetSafeHwnd());
    dialog.ShowWindow(SW_SHOW);
    EXPECT_EQ(dialog.asked, 0);
    dialog.ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(dialog.IsIconic());
    EXPECT_EQ(dialog.asked, iconSet ? 0 : 1);
    // Either way the minimized window shows the client's icon.
    QImage shown = window->windowIcon().pixmap(QSize(32, 32)).toImage();
    ASSERT_FALSE(shown.isNull());
    // The colour at (1,1) is that of the client's icon in both runs.
    EXPECT_EQ(shown.pixelColor(1, 1).rgb(), qRgb(50, 160, 239));
    dialog.ShowWindow(SW_RESTORE);
    EXPECT_EQ(dialog.asked, iconSet ? 0 : 1);
    dialog.DestroyWindow();
    DestroyIcon(dialog.icon);
}

// Gives the two runs readable names.
INSTANTIATE_TEST_SUITE_P(Icons, MinimizedIconTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "iconSet" : "noIcon"); });

} // namespace
