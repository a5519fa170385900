// The updater window offscreen: its template, a whole run behind it, and closing it mid-run.
#include "platform/base/Path.h"
#include "platform/framework/Afx.h"
#include "tests/platform/framework/GuiApp.h"
#include "tests/support/TestEnv.h"
#include "tests/updater/engine/UpdateServers.h"
#include "updater/res/Resource.h"
#include "updater/res/UpdaterResources.h"
#include "updater/window/Dawnrig_UpdateDlg.h"

#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace qvpn::test;

constexpr long long kOld = 1262304000;
constexpr long long kNew = 1264914000;

class UpdateDlgTest : public testing::Test {
protected:
    void SetUp() override {
        GuiApp();
        qvpn::AddResourceSet(&qvpn::UpdaterResources());
        char cwd[4096];
        m_oldCwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
        m_work = MakeTempDir("work");
        ASSERT_EQ(chdir(m_work.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(m_oldCwd.c_str()), 0); }
    std::string Log() const { return ReadFile(m_work + "/Quorilan_Update.log"); }
    void ServeUpdate(NginxServer& server, const std::string& root, const std::string& versionFile) {
        WriteFileAt(root + "/update/Ver.txt", versionFile, kNew);
        std::string error;
        ASSERT_TRUE(server.Start(root, &error, 256 * 1024)) << error;
        WriteFile(m_work + "/Dawnrig_Update.ini",
                  "[SERVER]\nRemote Address=127.0.0.1\nProtocol=HTTP\nRemote Port=" +
                      std::to_string(server.Port()) +
                      "\nRemote Version File=update/Ver.txt\n[LOCAL]\n"
                      "Local Version File=Ver.txt\n");
    }

    CWinApp m_app{"Quorilan_Update"};
    std::string m_work;
    std::string m_oldCwd;
};

TEST_F(UpdateDlgTest, TemplateLaysOutTheGroupTextsAndBars) {
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_DAWNRIG_UPDATE_DIALOG));
    CString caption;
    dialog.GetWindowText(caption);
    EXPECT_EQ(caption.ToUtf8(), "Quorilan 자동업데이트 프로그램");
    SIZE base = qvpn::DialogBaseUnits("Microsoft Sans Serif", 8);
    struct Item {
        int id, x, y, cx, cy;
    } items[] = {{IDC_STATIC_STEP, 14, 23, 184, 8},
                 {IDC_PROGRESS_TOTAL, 14, 34, 184, 11},
                 {IDC_PROGRESS_FILE, 14, 65, 184, 11},
                 {IDC_STATIC_FILE, 14, 54, 184, 8}};
    for (const Item& item : items) {
        SCOPED_TRACE(item.id);
        CWnd* control = dialog.GetDlgItem(item.id);
        ASSERT_NE(control, nullptr);
        RECT expected = qvpn::DialogUnitsToPixels(base, item.x, item.y, item.cx, item.cy);
        RECT actual;
        control->GetWindowRect(&actual);
        dialog.ScreenToClient(&actual);
        EXPECT_EQ(actual.left, expected.left);
        EXPECT_EQ(actual.top, expected.top);
        EXPECT_EQ(actual.right, expected.right);
        EXPECT_EQ(actual.bottom, expected.bottom);
    }
    CRect client;
    dialog.GetClientRect(&client);
    RECT size = qvpn::DialogUnitsToPixels(base, 0, 0, 212, 98);
    EXPECT_EQ(client.Width(), size.right);
    EXPECT_EQ(client.Height(), size.bottom);
}

TEST_F(UpdateDlgTest, MissingIniRunClosesTheWindowByItself) {
    CDawnrig_UpdateDlg dlg(CCodeSignature(), "none.ini");
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(dlg.IsRunning());
    std::string log = Log();
    EXPECT_NE(log.find("ERROR : 설정 파일을 읽을수 없습니다.-none.ini \n"), std::string::npos) << log;
    EXPECT_NE(log.find("LaunchModule :  ERROR, 실행할 모듈도  기본 실행 파일도 없습니다"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(m_work + "/NetDownLoader.log"));
}

TEST_F(UpdateDlgTest, RunMovesTheBarsAndShowsTheSteps) {
    std::string root = MakeTempDir("www");
    WriteFileAt(root + "/update/data.bin", std::string(300000, 'd'), kNew);
    NginxServer server;
    ServeUpdate(server, root, "data.bin|update/data.bin\n");
    CDawnrig_UpdateDlg dlg(CCodeSignature(), "");
    std::vector<std::string> steps;
    std::vector<std::string> files;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!::IsWindow(dlg.m_ctrlStepText.m_hWnd))
            return;
        CString step, file;
        dlg.m_ctrlStepText.GetWindowText(step);
        dlg.m_ctrlFileText.GetWindowText(file);
        if (steps.empty() || steps.back() != step.ToUtf8())
            steps.push_back(step.ToUtf8());
        if (!file.IsEmpty() && (files.empty() || files.back() != file.ToUtf8()))
            files.push_back(file.ToUtf8());
    });
    watch.start(5);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    watch.stop();
    EXPECT_EQ(ReadFile(m_work + "/data.bin"), std::string(300000, 'd'));
    EXPECT_EQ(dlg.m_ctrlTotalProgress.m_nUpper, 8);
    EXPECT_EQ(dlg.m_ctrlTotalProgress.m_nPos, 5);
    EXPECT_EQ(dlg.m_ctrlFileProgress.m_nUpper, 300000);
    EXPECT_EQ(dlg.m_ctrlFileProgress.m_nPos, 300000);
    EXPECT_EQ(dlg.m_ctrlTotalProgress.m_crTextOnBack, RGB(0, 0, 0));
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "프로그램을 실행합니다.");
    EXPECT_NE(std::find(steps.begin(), steps.end(), "업데이트된 파일(들)을 다운로드 합니다."), steps.end());
    EXPECT_NE(std::find(files.begin(), files.end(), "Downloading... data.bin"), files.end());
}

TEST_F(UpdateDlgTest, ClosingDuringTheRunStopsItAndKeepsTheOldFile) {
    std::string root = MakeTempDir("www");
    WriteFileAt(root + "/slow/big.bin", std::string(4 * 1024 * 1024, 'n'), kNew);
    WriteFileAt(m_work + "/big.bin", "old", kOld);
    NginxServer server;
    ServeUpdate(server, root, "big.bin|slow/big.bin\n");
    CDawnrig_UpdateDlg dlg(CCodeSignature(), "");
    int closes = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (dlg.m_ctrlFileProgress.m_nPos > 0 && closes++ < 3)
            dlg.PostMessage(WM_CLOSE);
    });
    closer.start(50);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    closer.stop();
    EXPECT_GT(closes, 0);
    EXPECT_FALSE(dlg.IsRunning());
    EXPECT_EQ(ReadFile(m_work + "/big.bin"), "old");
    EXPECT_FALSE(std::filesystem::exists(m_work + "/big.bin.~download"));
    EXPECT_NE(ReadFile(m_work + "/NetDownLoader.log").find("ERROR, download cancelled"), std::string::npos);
}

TEST_F(UpdateDlgTest, LeftoverDelTmpBesideTheProgramIsDeletedAtStart) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string program = qvpn::NativePath(self);
    std::string leftover = program.substr(0, program.rfind('/')) + "/Del.TMP";
    WriteFile(leftover, "old updater");
    CDawnrig_UpdateDlg dlg(CCodeSignature(), "none.ini");
    dlg.DoModal();
    EXPECT_FALSE(std::filesystem::exists(leftover));
}

} // namespace
