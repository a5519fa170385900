// The real Quorilan_Update program on a real X display (Xvfb) against a real nginx: its window shows
// (a screenshot is kept in the test's output folder), it replaces itself with a signed copy, starts the
// signed client module and closes by itself; Del.TMP goes at its next start.
#include "platform/services/CodeSignature.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DemoKey.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"
#include "tests/support/XvfbDisplay.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

using namespace qvpn::test;

constexpr long long kNew = 1264914000;

class ProgramTest : public testing::Test {
protected:
    void SetUp() override {
        if (!ReadDemoKey(&m_key))
            GTEST_FAIL() << "no demo key at " << QVPN_DEMO_KEY;
        if (!UpdaterTrustsDemoKey())
            GTEST_SKIP()
                << "this build trusts its own publisher keys (QVPN_PUBLISHER_KEYS), not the demo key "
                   "the test signs with";
        m_work = MakeTempDir("work");
        m_root = MakeTempDir("www");
        std::filesystem::copy_file(QVPN_UPDATER_PROGRAM, m_work + "/Quorilan_Update");
        ASSERT_TRUE(m_display.Start(MakeTempDir("display"))) << m_display.Error();
    }
    void Sign(const std::string& path) {
        std::string error;
        ASSERT_TRUE(CCodeSignature::SignFile(path, m_key, &error)) << error;
    }
    // Starts the program in the working folder, on the test's display.
    void Start(ChildProcess& program, const std::vector<std::string>& args = {}) {
        ChildOptions options;
        options.workDir = m_work;
        options.env = {{"DISPLAY", m_display.Name()}, {"QT_QPA_PLATFORM", "xcb"}};
        options.outputPath = m_work + "/program.out";
        std::vector<std::string> argv = {"./Quorilan_Update"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(program.Start(argv, options)) << program.Error();
    }
    // Its exit status, or -1 when it did not end in time.
    int Finish(ChildProcess& program) {
        if (program.Wait(60000))
            return program.Status();
        program.Kill();
        return -1;
    }
    static std::string OutputFolder() {
        std::filesystem::create_directories(QVPN_TEST_OUTPUT_DIR);
        return QVPN_TEST_OUTPUT_DIR;
    }
    CCodeSignature::Key m_key;
    std::string m_work;
    std::string m_root;
    XvfbDisplay m_display;
};

TEST_F(ProgramTest, UpdatesItselfStartsTheClientAndClosesByItself) {
    std::string original = ReadFile(m_work + "/Quorilan_Update");
    std::filesystem::copy_file(QVPN_UPDATER_PROGRAM, m_root + "/Quorilan_Update");
    Sign(m_root + "/Quorilan_Update");
    WriteFile(m_root + "/client", "#!/bin/sh\necho started > client.mark\nexit 0\n");
    Sign(m_root + "/client");
    for (const char* f : {"Quorilan_Update", "client"})
        SetFileTime(m_root + "/" + f, kNew);
    // A module served slowly keeps the window up for a few seconds.
    WriteFileAt(m_root + "/slow/data.bin", std::string(768 * 1024, 'd'), kNew);
    WriteFileAt(m_root + "/Ver.txt",
                "Quorilan_Update|Quorilan_Update|S\nclient|client|E\ndata.bin|slow/data.bin\n", kNew);
    NginxServer server;
    std::string error;
    ASSERT_TRUE(server.Start(m_root, &error)) << error;
    WriteFile(
        m_work + "/Dawnrig_Update.ini",
        "[SERVER]\nRemote Address=127.0.0.1\nProtocol=HTTP\nRemote Port=" + std::to_string(server.Port()) +
            "\nRemote Version File=Ver.txt\n[LOCAL]\nLocal Version File=Ver.txt\n");
    ChildProcess program;
    Start(program);
    unsigned long window = m_display.WaitForWindow("Quorilan", 30000);
    EXPECT_NE(window, 0ul) << "no updater window on " << m_display.Name();
    if (window) {
        std::string shot = OutputFolder() + "/updater-window.png";
        ASSERT_TRUE(m_display.Screenshot(shot, window));
        int width = 0, height = 0;
        ASSERT_TRUE(PngSize(shot, &width, &height));
        // The 212 x 98 unit template at about 1.5 x 1.6 pixels per unit, with or without a frame.
        EXPECT_GE(width, 300);
        EXPECT_GE(height, 150);
        EXPECT_LE(width, 500);
        EXPECT_LE(height, 300);
    }
    int status = Finish(program);
    ASSERT_TRUE(WIFEXITED(status)) << status << ReadFile(m_work + "/program.out");
    EXPECT_EQ(ReadFile(m_work + "/data.bin"), std::string(768 * 1024, 'd'));
    EXPECT_EQ(ReadFile(m_work + "/Quorilan_Update"), ReadFile(m_root + "/Quorilan_Update"));
    EXPECT_EQ(ReadFile(m_work + "/Del.TMP"), original);
    EXPECT_TRUE(WaitForFile(m_work + "/client.mark"));
    std::string log = ReadFile(m_work + "/Quorilan_Update.log");
    EXPECT_NE(log.find("|\tLaunchModule : _ExecuteApp(client) OK\n"), std::string::npos) << log;
    EXPECT_NE(ReadFile(m_work + "/NetDownLoader.log").find("InternetOpen() OK..."), std::string::npos);

    // The next start, with an INI file named on its command line that is missing.
    ChildProcess again;
    Start(again, {"other.ini"});
    status = Finish(again);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_FALSE(std::filesystem::exists(m_work + "/Del.TMP"));
    EXPECT_NE(ReadFile(m_work + "/Quorilan_Update.log").find("ERROR : "), std::string::npos);
    EXPECT_NE(ReadFile(m_work + "/Quorilan_Update.log").find("-other.ini \n"), std::string::npos);
}

} // namespace
