/*
 * Checks ShellExecuteA and ShellExecuteExA on Linux. Programs start detached, in the given folder
 * or in ours, and a quoted parameter arrives as one argument. Failures return the shell's codes of
 * 32 or less along with the matching last error, and other files are handed to an xdg-open found
 * on PATH. The cwd_reporter helper writes its folder and arguments to a report, which
 * WaitForReport reads once it has been renamed into place.
 */
#include "platform/base/Shell.h"
#include "platform/base/Handle.h"
#include "platform/base/LastError.h"
#include "platform/base/Path.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using qvpn::SystemPath;
using qvpn::test::HelperDir;
using qvpn::test::MakeTempDir;
using qvpn::test::ReadFile;
using qvpn::test::WriteFile;

// The whole report, once it appeared (the reporters rename it into place when done).
std::string WaitForReport(const std::string& path) {
    // Returns an empty string when WaitForFile returns false, which makes the comparison that
    // follows fail.
    return qvpn::test::WaitForFile(path) ? ReadFile(path) : std::string();
}

TEST(ShellStart, ProgramRunsDetachedInTheGivenFolder) {
    std::string work = MakeTempDir("work");
    std::string report = MakeTempDir("out") + "/report.txt";
    // The quoted "two words" must reach the program as one argument, shown as [two words] in the
    // report.
    CString params = CString(report.c_str()) + " \"two words\" three";
    HINSTANCE r = ShellExecuteA(nullptr, "open", SystemPath(HelperDir() + "/cwd_reporter"), params,
                                SystemPath(work), SW_SHOWDEFAULT);
    // Results above 32 mean success in the shell's convention.
    EXPECT_GT(reinterpret_cast<intptr_t>(r), 32);
    EXPECT_EQ(WaitForReport(report), work + "\n[two words]\n[three]\n");
}

TEST(ShellStart, ExtendedFormInheritsOurFolderAndGivesAProcess) {
    std::string report = MakeTempDir("out") + "/report.txt";
    SHELLEXECUTEINFOA info = {};
    info.cbSize = 60;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    std::string file = HelperDir() + "/cwd_reporter";
    CString sysFile = SystemPath(file);
    info.lpFile = sysFile;
    // No lpDirectory is set, so the program runs in this test's own working folder.
    info.lpParameters = report.c_str();
    info.nShow = SW_SHOW;
    ASSERT_TRUE(ShellExecuteExA(&info));
    ASSERT_NE(info.hProcess, nullptr);
    // SEE_MASK_NOCLOSEPROCESS makes hProcess available to wait on, and the caller must close it.
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(info.hProcess);
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    EXPECT_EQ(WaitForReport(report), std::string(cwd) + "\n");
}

struct Failure {
    const char* name;
    const char* file; // below the test folder
    bool executable;
    intptr_t seCode;
    DWORD error;
};

class ShellFailures : public testing::TestWithParam<Failure> {};

TEST_P(ShellFailures, ReportTheShellsCodes) {
    const Failure& c = GetParam();
    std::string dir = MakeTempDir();
    WriteFile(dir + "/garbage.bin", "\x01\x02\x03not a program");
    // The file is made executable so that the failure comes from its content, not from its
    // permissions.
    chmod((dir + "/garbage.bin").c_str(), 0755);
    CString file = SystemPath(dir + "/" + c.file);
    HINSTANCE r = ShellExecuteA(nullptr, "open", file, nullptr, nullptr, SW_SHOWDEFAULT);
    EXPECT_EQ(reinterpret_cast<intptr_t>(r), c.seCode);
    EXPECT_EQ(GetLastError(), c.error);

    SHELLEXECUTEINFOA info = {};
    info.cbSize = 60;
    info.lpFile = file;
    // The extended form returns only FALSE, but it must set the same last error.
    EXPECT_FALSE(ShellExecuteExA(&info));
    EXPECT_EQ(GetLastError(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellFailures,
    testing::Values(Failure{"MissingFile", "nothing.exe", false, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
                    Failure{"MissingFolder", "no/nothing.exe", false, SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
                    Failure{"NotAProgram", "garbage.bin", true, SE_ERR_BADFORMAT, ERROR_BAD_EXE_FORMAT}),
    [](const auto& info) { return info.param.name; });

TEST(ShellStart, OtherFilesOpenWithXdgOpen) {
    std::string bin = MakeTempDir("bin");
    std::string seen = MakeTempDir("seen") + "/opened.txt";
    // A script named xdg-open, placed first on PATH, records the file it was asked to open. It
    // writes aside and then renames, as the reporter does.
    WriteFile(bin + "/xdg-open",
              "#!/bin/sh\necho \"$1\" > '" + seen + ".part' && mv '" + seen + ".part' '" + seen + "'\n");
    chmod((bin + "/xdg-open").c_str(), 0755);
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

    std::string doc = MakeTempDir("doc") + "/readme.txt";
    WriteFile(doc, "text");
    // A null verb with a file that is not a program goes to xdg-open.
    HINSTANCE r = ShellExecuteA(nullptr, nullptr, SystemPath(doc), nullptr, nullptr, SW_SHOWDEFAULT);
    EXPECT_GT(reinterpret_cast<intptr_t>(r), 32);
    EXPECT_EQ(WaitForReport(seen), doc + "\n");

    // With PATH holding only the folder whose script is then removed, no xdg-open is found, and
    // the call gives SE_ERR_NOASSOC.
    setenv("PATH", bin.c_str(), 1);
    unlink((bin + "/xdg-open").c_str());
    r = ShellExecuteA(nullptr, "open", SystemPath(doc), nullptr, nullptr, SW_SHOWDEFAULT);
    EXPECT_EQ(reinterpret_cast<intptr_t>(r), SE_ERR_NOASSOC) << "no program to open it with";
    // PATH is restored for the tests that follow.
    setenv("PATH", oldPath.c_str(), 1);
}

} // namespace
