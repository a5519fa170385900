/*
 * Checks the mapping between backslash system paths and Linux paths, including Korean names that
 * system paths carry as CP949 through KSTR. It also checks the wrappers built on that mapping: the
 * running program's path, the working folder, folder creation, and deleting and moving files with
 * their error codes.
 */
#include "platform/base/Path.h"
#include "platform/base/FileSystem.h"
#include "platform/base/LastError.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qvpn::test::MakeTempDir;

TEST(Path, SystemFormMapsToLinux) {
    // Only separators change; the leading dot is kept as it is.
    EXPECT_EQ(qvpn::NativePath(".\\Dawnrig_Update.ini"), "./Dawnrig_Update.ini");
    EXPECT_EQ(qvpn::NativePath("mods\\sub\\a.dll"), "mods/sub/a.dll");
    // Korean names convert between CP949 and UTF-8 along with the separators.
    EXPECT_EQ(qvpn::NativePath(KSTR("폴더\\파일.txt")), "폴더/파일.txt");
    // An absolute path becomes a leading backslash with no drive letter.
    EXPECT_EQ(qvpn::SystemPath("/opt/vpn/한글"), KSTR("\\opt\\vpn\\한글"));
    EXPECT_EQ(qvpn::NativePath(nullptr), "");
}

TEST(Path, RunningProgram) {
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    ASSERT_GT(n, 0u);
    CString path(buf);
    // The last part of the path is the test binary's name, and the path starts with a backslash
    // because it is absolute.
    EXPECT_EQ(path.Mid(path.ReverseFind('\\') + 1), "platform_base_tests");
    EXPECT_EQ(path[0], '\\');
    EXPECT_EQ(qvpn::GetProgramName(), "platform_base_tests");
    EXPECT_TRUE(PathFileExistsA(buf));

    char small[8];
    // With a buffer of 8, the result is cut to 7 characters plus the NUL. The return value equals
    // the buffer size and the last error is ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 8u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(strlen(small), 7u);
}

TEST(Path, WorkingFolder) {
    std::string dir = MakeTempDir("cwd");
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_TRUE(SetCurrentDirectoryA(qvpn::SystemPath(dir)));
    char buf[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    EXPECT_EQ(CString(buf), qvpn::SystemPath(dir));
    // The returned count excludes the terminating NUL.
    EXPECT_EQ(n, static_cast<DWORD>(strlen(buf)));
    // The old folder is restored so that later tests run where they started.
    ASSERT_EQ(chdir(old), 0);
}

TEST(Folders, CreateReportsMissingParentAndExisting) {
    CString root = qvpn::SystemPath(MakeTempDir("mk"));
    CString sub = root + "\\sub";
    EXPECT_TRUE(CreateDirectoryA(sub, nullptr));
    // A plain folder has exactly the directory attribute and no other.
    EXPECT_EQ(GetFileAttributesA(sub), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));

    EXPECT_FALSE(CreateDirectoryA(sub, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    EXPECT_FALSE(CreateDirectoryA(root + "\\missing\\leaf", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    // A trailing backslash is allowed. The folder's CP949 name lands on disk under its UTF-8 form,
    // as the stat below checks.
    EXPECT_TRUE(CreateDirectoryA(root + KSTR("\\한글폴더\\"), nullptr));
    struct stat st;
    EXPECT_EQ(stat((qvpn::NativePath(root) + "/한글폴더").c_str(), &st), 0);
}

TEST(Files, ExistsDeleteMove) {
    std::string dir = MakeTempDir("files");
    CString a = qvpn::SystemPath(dir + "/a.txt");
    CString b = qvpn::SystemPath(dir + "/b.txt");
    EXPECT_FALSE(PathFileExistsA(a));
    EXPECT_FALSE(DeleteFileA(a));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA(qvpn::SystemPath(dir + "/nofolder/a.txt")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    qvpn::test::WriteFile(dir + "/a.txt", "A");
    qvpn::test::WriteFile(dir + "/b.txt", "B");
    EXPECT_FALSE(MoveFileA(a, b)) << "a move never replaces";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileExA(a, b, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(qvpn::test::ReadFile(dir + "/b.txt"), "A");
    EXPECT_FALSE(PathFileExistsA(a));
    EXPECT_TRUE(MoveFileA(b, a));
    EXPECT_TRUE(DeleteFileA(a));
    // Deleting a folder as a file fails with access denied rather than not found.
    EXPECT_FALSE(DeleteFileA(qvpn::SystemPath(dir)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

} // namespace
