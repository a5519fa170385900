// The main window as it comes up: label fonts and colours, the status line, the two check boxes at
// their places, the group box, the button strips, the icons, the minimised icon and the
// server-information dialog.
#include "client/res/ClientResources.h"
#include "platform/framework/QtBridge.h"
#include "tests/client/shell/WindowTestSupport.h"
#include "tests/support/GuiApp.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using namespace qvpn::test;

// Renders the Qt widget behind the handle, so the colours are checked as drawn and not only as
// stored in fields.
QImage Shot(const CWnd& wnd) {
    return qvpn::ClientWidget(wnd.GetSafeHwnd())->grab().toImage();
}

// COLORREF keeps red, green and blue apart, so the channels map one to one onto an opaque QColor.
QColor ColorOf(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

struct LabelCase {
    const char* name;
    // A pointer to a member, so one test body reads a different label of the same dialog in each
    // case.
    CFontStatic CQuorilanVPNDlg::*label;
    COLORREF text;
};

class WindowLabelTest : public WindowTest, public testing::WithParamInterface<LabelCase> {};

TEST_P(WindowLabelTest, BoldGulimOnWhite) {
    RecordingDlg& dlg = Open();
    const CFontStatic& label = dlg.*GetParam().label;
    EXPECT_EQ(label.m_strFace, KSTR("굴림"));
    EXPECT_EQ(label.m_nFontHeight, 12);
    EXPECT_EQ(label.m_crText, GetParam().text);
    EXPECT_EQ(label.m_bBold, 1);
    EXPECT_EQ(label.m_bLeft, 1);
    EXPECT_EQ(label.m_bCenter + label.m_bRight + label.m_bItalic + label.m_bUnderline, 0);
    EXPECT_EQ(label.m_bUseBack, 1);
    EXPECT_EQ(label.m_crBack, RGB(255, 255, 255));
    QImage shot = Shot(label);
    // The bottom-right corner is expected to hold no text, so its pixel shows the back colour the
    // label paints.
    EXPECT_EQ(shot.pixelColor(shot.width() - 1, shot.height() - 1), QColor(Qt::white));
}

INSTANTIATE_TEST_SUITE_P(
    Labels, WindowLabelTest,
    testing::Values(LabelCase{"user_id", &CQuorilanVPNDlg::m_lblUserId, RGB(0, 0, 0)},
                    LabelCase{"password", &CQuorilanVPNDlg::m_lblPassword, RGB(0, 0, 0)},
                    LabelCase{"server", &CQuorilanVPNDlg::m_lblServer, RGB(0, 0, 255)},
                    LabelCase{"status_caption", &CQuorilanVPNDlg::m_lblStatusCaption, RGB(0, 0, 0)},
                    LabelCase{"status", &CQuorilanVPNDlg::m_lblStatus, RGB(0, 0, 255)},
                    LabelCase{"elapsed_caption", &CQuorilanVPNDlg::m_lblElapsedCaption, RGB(0, 0, 0)},
                    LabelCase{"elapsed", &CQuorilanVPNDlg::m_lblElapsed, RGB(0, 0, 255)}),
    [](const testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, StatusLineSaysNotConnectedInBlue) {
    RecordingDlg& dlg = Open();
    CString status;
    dlg.m_lblStatus.GetWindowText(status);
    EXPECT_EQ(status.ToUtf8(), "서비스 미접속");
    QImage shot = Shot(dlg.m_lblStatus);
    int blue = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            QColor c = shot.pixelColor(x, y);
            // A pixel counts when blue is above 200 and red and green are both below 100. More
            // than 10 such pixels means text was actually drawn in blue and not just set.
            blue += c.blue() > 200 && c.red() < 100 && c.green() < 100;
        }
    EXPECT_GT(blue, 10) << "no text drawn in blue";
}

struct BoxCase {
    const char* name;
    VOK::VOK_Control::VOK_CheckBoxEx CQuorilanVPNDlg::*box;
    // Expected rectangle in the dialog's client coordinates, which is why the window rectangle is
    // converted with ScreenToClient before the compare.
    CRect rect;
    int id;
    const char* text;
};

class WindowCheckBoxPlaceTest : public WindowTest, public testing::WithParamInterface<BoxCase> {};

TEST_P(WindowCheckBoxPlaceTest, MadeAtItsPixelRectangle) {
    RecordingDlg& dlg = Open();
    const VOK::VOK_Control::VOK_CheckBoxEx& box = dlg.*GetParam().box;
    ASSERT_TRUE(::IsWindow(box.GetSafeHwnd()));
    CRect rect;
    box.GetWindowRect(&rect);
    dlg.ScreenToClient(&rect);
    EXPECT_EQ(rect, GetParam().rect);
    EXPECT_EQ(box.GetDlgCtrlID(), GetParam().id);
    EXPECT_EQ(box.GetParent()->GetSafeHwnd(), dlg.GetSafeHwnd());
    EXPECT_TRUE(box.IsWindowVisible());
    // Masking and comparing requires both style bits at once; either one alone fails.
    EXPECT_EQ(box.GetStyle() & (WS_TABSTOP | BS_NOTIFY), static_cast<DWORD>(WS_TABSTOP | BS_NOTIFY));
    CString text;
    box.GetWindowText(text);
    EXPECT_EQ(text.ToUtf8(), GetParam().text);
    EXPECT_EQ(box.m_crText, RGB(0, 0, 0));
    EXPECT_EQ(box.m_nLastFrame, 3);
    EXPECT_EQ(box.m_bHorizontal, 1);
    ASSERT_NE(box.m_pMemBm, nullptr);
    // The memory bitmap is the whole strip, 52 by 13 pixels, with horizontal frames and a last
    // frame index of 3.
    EXPECT_EQ(box.m_pMemBm->m_nWidth, 52);
    EXPECT_EQ(box.m_pMemBm->m_nHeight, 13);
    EXPECT_TRUE(m_boxes->Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Boxes, WindowCheckBoxPlaceTest,
                         testing::Values(BoxCase{"save_id", &CQuorilanVPNDlg::m_chkSaveId,
                                                 CRect(20, 210, 100, 223), 2010, "아이디저장"},
                                         BoxCase{"save_password", &CQuorilanVPNDlg::m_chkSavePassword,
                                                 CRect(235, 210, 325, 223), 2011, "비밀번호저장"}),
                         [](const testing::TestParamInfo<BoxCase>& info) {
                             return std::string(info.param.name);
                         });

// A check-box strip that cannot be read: both boxes are reported and left out, the rest comes up.
TEST_F(WindowTest, UnreadableCheckBoxStripIsReportedAndTheWindowGoesOn) {
    // Bytes that no bitmap decoder accepts, registered under the id of an image the client's own
    // set also provides.
    static const unsigned char kNotABitmap[] = "not a bitmap";
    static const qvpn::ImageResource kBroken[] = {{153, nullptr, {kNotABitmap, sizeof kNotABitmap}}};
    static const qvpn::ResourceSet kSet{nullptr, 0, kBroken, 1, nullptr, 0, nullptr, 0};
    // Searched before the client's own resources.
    qvpn::RemoveResourceSet(&qvpn::ClientResources());
    qvpn::AddResourceSet(&kSet);
    qvpn::AddResourceSet(&qvpn::ClientResources());
    StoreDword("UserIDSave", 1);
    RecordingDlg& dlg = Open();
    // Taken out right after Open so that later tests load the real image again.
    qvpn::RemoveResourceSet(&kSet);
    std::vector<qvpn::MessageBoxRecorder::Box> boxes = m_boxes->Boxes();
    // One box for each check box. Neither control exists afterwards, but the ID flag read from the
    // key is still held. The server index and the status line show that the rest of the setup went
    // on.
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.text.ToUtf8(), "체크박스 생성 실패!");
        EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
    }
    EXPECT_FALSE(::IsWindow(dlg.m_chkSaveId.GetSafeHwnd()));
    EXPECT_FALSE(::IsWindow(dlg.m_chkSavePassword.GetSafeHwnd()));
    EXPECT_EQ(dlg.m_chkSaveId.m_bChecked, 1); // kept in the box that is not shown
    EXPECT_EQ(dlg.m_nServerIndex, 0);
    CString status;
    dlg.m_lblStatus.GetWindowText(status);
    EXPECT_EQ(status.ToUtf8(), "서비스 미접속");
}

struct ButtonCase {
    const char* name;
    VOK::VOK_Control::VOK_ButtonEx CQuorilanVPNDlg::*button;
};

class WindowButtonTest : public WindowTest, public testing::WithParamInterface<ButtonCase> {};

TEST_P(WindowButtonTest, DrawnFromAStripOfThreeFrames) {
    RecordingDlg& dlg = Open();
    const VOK::VOK_Control::VOK_ButtonEx& button = dlg.*GetParam().button;
    EXPECT_EQ(button.m_nFrameKind, 1);
    EXPECT_EQ(button.m_bHorizontal, 1);
    ASSERT_NE(button.m_pMemBm, nullptr);
    // Each frame is 120 by 37 pixels, and magenta pixels are drawn as transparent.
    EXPECT_EQ(button.m_nFrameWidth, 120);
    EXPECT_EQ(button.m_nFrameHeight, 37);
    EXPECT_EQ(button.m_bTransparent, 1);
    EXPECT_EQ(button.m_crTransparent, RGB(255, 0, 255));
}

INSTANTIATE_TEST_SUITE_P(Buttons, WindowButtonTest,
                         testing::Values(ButtonCase{"connect", &CQuorilanVPNDlg::m_btnConnect},
                                         ButtonCase{"disconnect", &CQuorilanVPNDlg::m_btnDisconnect}),
                         [](const testing::TestParamInfo<ButtonCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(WindowTest, GroupBoxTitleInBoldBlueOverWhite) {
    RecordingDlg& dlg = Open();
    EXPECT_EQ(dlg.m_grpConnection.m_crTitleText, RGB(16, 140, 231));
    EXPECT_EQ(dlg.m_grpConnection.m_lfTitle.lfWeight, FW_BOLD);
    EXPECT_EQ(dlg.m_grpConnection.m_crTitleBack, RGB(255, 255, 255));
    EXPECT_EQ(dlg.m_grpConnection.m_crBodyBack, RGB(255, 255, 255));
}

TEST_F(WindowTest, IconsAndCentredOnTheScreen) {
    RecordingDlg& dlg = Open();
    ASSERT_NE(dlg.m_hIcon, nullptr);
    // The big and small icons and the drag icon answered for WM_QUERYDRAGICON must all be the same
    // handle.
    EXPECT_EQ(dlg.GetIcon(TRUE), dlg.m_hIcon);
    EXPECT_EQ(dlg.GetIcon(FALSE), dlg.m_hIcon);
    EXPECT_EQ(reinterpret_cast<HICON>(dlg.SendMessage(WM_QUERYDRAGICON)), dlg.m_hIcon);
    CRect window;
    dlg.GetWindowRect(&window);
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Integer halving can put the centre half a pixel off, hence the tolerance of 1.
    EXPECT_NEAR(window.left + window.Width() / 2, screen.center().x(), 1);
    EXPECT_NEAR(window.top + window.Height() / 2, screen.center().y(), 1);
}

// A screen reader tells the two image buttons apart by the captions their images show.
TEST_F(WindowTest, ImageButtonsAreNamedAfterTheirCaptions) {
    RecordingDlg& dlg = Open();
    const struct {
        CWnd* button;
        QString name;
    } cases[] = {{&dlg.m_btnConnect, QString::fromUtf8("연결")},
                 {&dlg.m_btnDisconnect, QString::fromUtf8("연결 해제")}};
    for (const auto& c : cases) {
        // The name must come from the button's caption, because the button shows its text only in
        // its image.
        QAccessibleInterface* a =
            QAccessible::queryAccessibleInterface(qvpn::ClientWidget(c.button->GetSafeHwnd()));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::Button);
        EXPECT_EQ(a->text(QAccessible::Name), c.name);
    }
}

TEST_F(WindowTest, MinimisedWindowPaintsItsIconInTheMiddle) {
    RecordingDlg& dlg = Open();
    dlg.ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(dlg.IsIconic());
    QWidget* client = qvpn::ClientWidget(dlg.GetSafeHwnd());
    QImage shot(client->size(), QImage::Format_RGB32);
    shot.fill(Qt::black);
    // The client area is rendered into an image filled black, with DrawWindowBackground, so the
    // erase and the icon drawing show up in it. iconErases being non-empty means the background
    // was erased first.
    client->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    ASSERT_FALSE(dlg.iconErases.empty());

    // The icon alone, drawn over the colour the icon's background was erased to.
    CRect rect;
    dlg.GetClientRect(&rect);
    // Places a 32-pixel icon in the middle, rounding up on odd sizes. For example, a width of 161
    // gives (161 - 32 + 1) / 2 = 65.
    int x = (rect.Width() - 32 + 1) / 2;
    int y = (rect.Height() - 32 + 1) / 2;
    // The pixel just above and to the left of the icon was erased but never covered by it, so it
    // gives the erase colour for the reference drawing.
    QColor erased = shot.pixelColor(x - 1, y - 1);
    HDC mem = ::CreateCompatibleDC(nullptr);
    HBITMAP canvas = ::CreateCompatibleBitmap(mem, 32, 32);
    HGDIOBJ old = ::SelectObject(mem, canvas);
    RECT all = {0, 0, 32, 32};
    HBRUSH brush = ::CreateSolidBrush(RGB(erased.red(), erased.green(), erased.blue()));
    ::FillRect(mem, &all, brush);
    ::DrawIcon(mem, 0, 0, dlg.m_hIcon);
    int differing = 0, notBackground = 0;
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i) {
            QColor want = ColorOf(::GetPixel(mem, i, j));
            differing += shot.pixelColor(x + i, y + j) != want;
            notBackground += want != erased;
        }
    ::SelectObject(mem, old);
    ::DeleteObject(brush);
    ::DeleteObject(canvas);
    ::DeleteDC(mem);
    // More than 100 pixels of the icon must differ from the background, and every one of the 32 by
    // 32 pixels must match the reference drawing.
    EXPECT_GT(notBackground, 100) << "the icon is hardly visible";
    EXPECT_EQ(differing, 0);
    dlg.ShowWindow(SW_RESTORE);
}

TEST_F(WindowTest, ServerInformationOpensModallyAndCloses) {
    RecordingDlg& dlg = Open();
    // Control 1018 is the button that opens the server-information dialog; the test fails at once
    // if the window has no such control.
    CWnd* button = dlg.GetDlgItem(1018);
    ASSERT_NE(button, nullptr);
    QPointer<QWidget> shown;
    QString caption;
    // Runs inside the dialog's own modal loop, as soon as the dialog is up.
    QTimer watch;
    // The timer fires inside the modal loop that Click enters. It records and closes only the
    // first modal widget it sees; the shown guard stops it from closing anything else.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || shown)
            return;
        shown = modal;
        caption = modal->windowTitle();
        modal->close();
    });
    watch.start(1);
    Click(button->GetSafeHwnd()); // returns when the dialog has closed
    watch.stop();
    ASSERT_FALSE(caption.isEmpty()) << "no dialog came up";
    EXPECT_EQ(caption.toStdString(), "Quorilan VPN 서버정보");
    // QPointer turns null if the dialog is deleted. The dialog may also only be hidden, so either
    // state ends the wait.
    EXPECT_TRUE(PumpUntil([&] { return shown.isNull() || !shown->isVisible(); }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(dlg.IsWindowVisible());
}

} // namespace
