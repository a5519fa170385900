// The updater window offscreen: its template, a whole run behind it, and closing it mid-run.
#include "platform/base/Path.h"
#include "platform/framework/Afx.h"
#include "tests/support/GuiApp.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TestEnv.h"
#include "updater/res/Resource.h"
#include "updater/res/UpdaterResources.h"
#include "updater/window/Dawnrig_UpdateDlg.h"

#include <QCoreApplication>
#include <QEvent>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace qvpn::test;

// Calls `seen` for every event of `type` that any object of the application receives, while it lives.
class EventSpy : public QObject {
public:
    // Installs itself on the application object, so it sees events sent to every widget, the
    // dialog's controls included.
    EventSpy(QEvent::Type type, std::function<void()> seen) : m_type(type), m_seen(std::move(seen)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~EventSpy() override { QCoreApplication::instance()->removeEventFilter(this); }
    // Returns false so each event still reaches its receiver; the spy only watches.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

constexpr long long kOld = 1262304000;
constexpr long long kNew = 1264914000;

class UpdateDlgTest : public testing::Test {
protected:
    // Each test runs in its own working folder, where the run writes its log and downloaded files
    // and where Log() reads.
    void SetUp() override {
        GuiApp();
        qvpn::AddResourceSet(&qvpn::UpdaterResources());
        char cwd[4096];
        m_oldCwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
        m_work = MakeTempDir("work");
        ASSERT_EQ(chdir(m_work.c_str()), 0);
    }
    // Puts the process back in its earlier folder so the next test starts from there.
    void TearDown() override { ASSERT_EQ(chdir(m_oldCwd.c_str()), 0); }
    std::string Log() const { return ReadFile(m_work + "/Quorilan_Update.log"); }
    void ServeUpdate(NginxServer& server, const std::string& root, const std::string& versionFile) {
        // The remote list is dated kNew, like the files the tests serve.
        WriteFileAt(root + "/update/Ver.txt", versionFile, kNew);
        std::string error;
        ASSERT_TRUE(server.Start(root, &error)) << error;
        // Points the updater at the local nginx port; the local version file Ver.txt does not
        // exist in the fresh folder.
        WriteFile(m_work + "/Dawnrig_Update.ini",
                  "[SERVER]\nRemote Address=127.0.0.1\nProtocol=HTTP\nRemote Port=" +
                      std::to_string(server.Port()) +
                      "\nRemote Version File=update/Ver.txt\n[LOCAL]\n"
                      "Local Version File=Ver.txt\n");
    }

    // Its name matches the log file Log() reads.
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
    // Pixels on the reference system, where the template font ("Microsoft Sans Serif", 8 points) made
    // a dialog unit 1.5 pixels wide and 1.625 high.
    struct Item {
        int id;
        RECT pixels;
    } items[] = {{IDC_STATIC_STEP, {21, 37, 297, 50}},
                 {IDC_PROGRESS_TOTAL, {21, 55, 297, 73}},
                 {IDC_STATIC_FILE, {21, 88, 297, 101}},
                 {IDC_PROGRESS_FILE, {21, 106, 297, 124}}};
    // Fonts here differ from the reference system, so left and top may be off by 4 pixels, right
    // by 8 and bottom by 6.
    for (const Item& item : items) {
        SCOPED_TRACE(item.id);
        CWnd* control = dialog.GetDlgItem(item.id);
        ASSERT_NE(control, nullptr);
        RECT actual;
        control->GetWindowRect(&actual);
        // GetWindowRect gives screen coordinates; ScreenToClient makes them relative to the client
        // area, like the table.
        dialog.ScreenToClient(&actual);
        EXPECT_NEAR(actual.left, item.pixels.left, 4);
        EXPECT_NEAR(actual.top, item.pixels.top, 4);
        EXPECT_NEAR(actual.right, item.pixels.right, 8);
        EXPECT_NEAR(actual.bottom, item.pixels.bottom, 6);
    }
    // The texts sit above their bars without touching them.
    RECT step, total, file, bar;
    dialog.GetDlgItem(IDC_STATIC_STEP)->GetWindowRect(&step);
    dialog.GetDlgItem(IDC_PROGRESS_TOTAL)->GetWindowRect(&total);
    dialog.GetDlgItem(IDC_STATIC_FILE)->GetWindowRect(&file);
    dialog.GetDlgItem(IDC_PROGRESS_FILE)->GetWindowRect(&bar);
    EXPECT_LE(step.bottom, total.top);
    EXPECT_LE(total.bottom, file.top);
    EXPECT_LE(file.bottom, bar.top);
    CRect client;
    dialog.GetClientRect(&client);
    // 212 by 98 dialog units at 1.5 and 1.625 pixels per unit give 318 by about 159.
    EXPECT_NEAR(client.Width(), 318, 8);
    EXPECT_NEAR(client.Height(), 159, 8);
}

TEST_F(UpdateDlgTest, MissingIniRunClosesTheWindowByItself) {
    // The INI file does not exist, so the run cannot read its settings, finds nothing to launch
    // and closes the window itself with IDCANCEL.
    CDawnrig_UpdateDlg dlg(CCodeSignature(), "none.ini");
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(dlg.IsRunning());
    std::string log = Log();
    EXPECT_NE(log.find("ERROR : 설정 파일을 읽을수 없습니다.-none.ini \n"), std::string::npos) << log;
    EXPECT_NE(log.find("LaunchModule :  ERROR, 실행할 모듈도  기본 실행 파일도 없습니다"), std::string::npos);
    // The downloader log is written even though nothing was downloaded.
    EXPECT_TRUE(std::filesystem::exists(m_work + "/NetDownLoader.log"));
}

TEST_F(UpdateDlgTest, RunMovesTheBarsAndShowsTheSteps) {
    std::string root = MakeTempDir("www");
    WriteFileAt(root + "/update/data.bin", std::string(300000, 'd'), kNew);
    NginxServer server;
    ServeUpdate(server, root, "data.bin|update/data.bin\n");
    // With an empty INI name the run reads Dawnrig_Update.ini, which ServeUpdate wrote.
    CDawnrig_UpdateDlg dlg(CCodeSignature(), "");
    std::vector<std::string> steps;
    std::vector<std::string> files;
    // Every text change repaints its static: look at the texts at each repaint.
    EventSpy watch(QEvent::Paint, [&] {
        if (!::IsWindow(dlg.m_ctrlStepText.m_hWnd))
            return;
        CString step, file;
        dlg.m_ctrlStepText.GetWindowText(step);
        dlg.m_ctrlFileText.GetWindowText(file);
        // Only changes are recorded, so repeated paints of the same text add nothing.
        if (steps.empty() || steps.back() != step.ToUtf8())
            steps.push_back(step.ToUtf8());
        if (!file.IsEmpty() && (files.empty() || files.back() != file.ToUtf8()))
            files.push_back(file.ToUtf8());
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(ReadFile(m_work + "/data.bin"), std::string(300000, 'd'));
    // The total bar ends at step 5 of 8; the file bar is sized in bytes, 300000 of 300000.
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
    // 4 MiB served from slow/ keeps the download going long enough to close the window during it.
    WriteFileAt(root + "/slow/big.bin", std::string(4 * 1024 * 1024, 'n'), kNew);
    // The local copy is older, dated kOld, and must survive the cancelled run.
    WriteFileAt(m_work + "/big.bin", "old", kOld);
    NginxServer server;
    ServeUpdate(server, root, "big.bin|slow/big.bin\n");
    CDawnrig_UpdateDlg dlg(CCodeSignature(), "");
    int closes = 0;
    // The user closes the window once the file's bar has moved (it repaints when it does), and keeps
    // closing while the window waits for the run to stop.
    EventSpy closer(QEvent::Paint, [&] {
        // At most three closes are posted; PostMessage queues each one rather than closing inside
        // the paint event.
        if (dlg.m_ctrlFileProgress.m_nPos > 0 && ::IsWindow(dlg.m_hWnd) && closes++ < 3)
            dlg.PostMessage(WM_CLOSE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_GT(closes, 0);
    EXPECT_FALSE(dlg.IsRunning());
    // The old contents stay and no partial .~download file is left behind.
    EXPECT_EQ(ReadFile(m_work + "/big.bin"), "old");
    EXPECT_FALSE(std::filesystem::exists(m_work + "/big.bin.~download"));
    EXPECT_NE(ReadFile(m_work + "/NetDownLoader.log").find("ERROR, download cancelled"), std::string::npos);
}

TEST_F(UpdateDlgTest, LeftoverDelTmpBesideTheProgramIsDeletedAtStart) {
    char self[MAX_PATH];
    // The test program's own path; Del.TMP is placed in its folder.
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string program = qvpn::NativePath(self);
    std::string leftover = program.substr(0, program.rfind('/')) + "/Del.TMP";
    WriteFile(leftover, "old updater");
    CDawnrig_UpdateDlg dlg(CCodeSignature(), "none.ini");
    // The run still fails on the missing INI, yet the leftover is gone afterwards.
    dlg.DoModal();
    EXPECT_FALSE(std::filesystem::exists(leftover));
}

} // namespace
