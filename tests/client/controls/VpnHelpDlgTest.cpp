// The server-information dialog: its text, its look and the ways it closes.
#include "client/controls/VpnHelpDlg.h"
#include "platform/framework/QtBridge.h"
#include "tests/client/controls/TestResources.h"
#include "tests/support/GuiApp.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace qvpn;

// The text is compared whole, so the runs of spaces that line up the second column count.
TEST(VpnHelpDlgTextTest, SixLinesWithTheHyphenLineThird) {
    const char* expected = "K                           한국서버\n"
                           "C                           중국서버\n"
                           "---------------------------------------\n"
                           "[K/C] 1-?                유동/고정IP 모두\n"
                           "[K/C] 2-?                유동IP 전용\n"
                           "[K/C] 3-?                고정IP 전용";
    EXPECT_EQ(CVpnHelpDlg::InfoText(), CString::FromUtf8(expected));
}

// Captures the info static's text and image, then runs act. The zero-delay timer fires only once
// DoModal's loop runs, so the dialog is up when both are read and when act closes it.
class HelpDlg : public CVpnHelpDlg {
public:
    std::function<void(HelpDlg&)> act;
    CString shown;
    QImage shot;

protected:
    BOOL OnInitDialog() override {
        BOOL result = CVpnHelpDlg::OnInitDialog();
        QTimer::singleShot(0, [this] {
            m_stcInfo.GetWindowText(shown);
            shot = ClientWidget(m_stcInfo.GetSafeHwnd())->grab().toImage();
            act(*this);
        });
        return result;
    }
};

// Keys go to the focused window, or to the dialog when nothing has focus.
void Key(HelpDlg& d, int key) {
    CWnd* focus = CWnd::GetFocus();
    QWidget* w = ClientWidget(focus ? focus->GetSafeHwnd() : d.GetSafeHwnd());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

// act closes the dialog in one way, and result is what DoModal must return.
struct CloseCase {
    const char* name;
    std::function<void(HelpDlg&)> act;
    INT_PTR result;
};

class VpnHelpDlgCloseTest : public ::testing::TestWithParam<CloseCase> {
protected:
    void SetUp() override { test::AddTestResources(); }
};

// Whichever way the dialog closes, the text and look captured at its start must be as set up.
TEST_P(VpnHelpDlgCloseTest, ShowsTheTextOnYellowAndCloses) {
    HelpDlg dialog;
    dialog.act = GetParam().act;
    EXPECT_EQ(dialog.DoModal(), GetParam().result);
    EXPECT_EQ(dialog.shown, CVpnHelpDlg::InfoText());
    EXPECT_EQ(dialog.m_stcInfo.m_strFace, KSTR("굴림"));
    EXPECT_EQ(dialog.m_stcInfo.m_nFontHeight, 12);
    EXPECT_EQ(dialog.m_stcInfo.m_bBold, 1);
    EXPECT_EQ(dialog.m_stcInfo.m_bLeft, 1);
    ASSERT_FALSE(dialog.shot.isNull());
    // The bottom-right pixel of the static lies clear of the text, so it shows the yellow
    // background.
    EXPECT_EQ(dialog.shot.pixelColor(dialog.shot.width() - 1, dialog.shot.height() - 1), QColor(255, 255, 0));
}

// OK and Enter end with IDOK, while Escape and the window's own close end with IDCANCEL. Each
// case's name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Ways, VpnHelpDlgCloseTest,
    ::testing::Values(
        CloseCase{"ok_button", [](HelpDlg& d) { test::Click(d.GetDlgItem(IDOK)->GetSafeHwnd()); }, IDOK},
        CloseCase{"enter", [](HelpDlg& d) { Key(d, Qt::Key_Return); }, IDOK},
        CloseCase{"escape", [](HelpDlg& d) { Key(d, Qt::Key_Escape); }, IDCANCEL},
        CloseCase{"caption_close", [](HelpDlg& d) { WindowWidget(d.GetSafeHwnd())->close(); }, IDCANCEL}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

} // namespace
