// Files others may have placed: their kind without opening them, pipes that must not stall an
// open, where a path leads through links, and loading exactly the file that was opened.
#include "platform/base/FileCheck.h"
#include "platform/base/File.h"
#include "platform/base/LastError.h"
#include "platform/base/Library.h"
#include "tests/support/TestEnv.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qvpn::FileKind;
using qvpn::test::MakeTempDir;
using qvpn::test::WriteFile;

// Each test gets a fresh folder holding a regular file, nested folders, a link to the file, a
// dangling link, a link to a second folder outside, a link to a folder inside, and a named pipe.
class FileCheckTest : public testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir("check");
        m_outside = MakeTempDir("outside");
        WriteFile(m_dir + "/file", "bytes");
        fs::create_directories(m_dir + "/sub/deeper");
        fs::create_symlink(m_dir + "/file", m_dir + "/link");
        fs::create_symlink(m_dir + "/gone", m_dir + "/dangling");
        fs::create_symlink(m_outside, m_dir + "/away");
        fs::create_symlink(m_dir + "/sub", m_dir + "/within");
        // The pipe is what shows that a check does not block, since opening a FIFO for reading
        // waits for a writer.
        ASSERT_EQ(mkfifo((m_dir + "/pipe").c_str(), 0644), 0);
    }
    std::string m_dir;
    std::string m_outside;
};

TEST_F(FileCheckTest, KindIsToldWithoutOpening) {
    // A link to a regular file counts as Regular. A dangling link, a pipe and a folder all count
    // as Other. A path that goes through a regular file, as in "file/below", is Missing rather
    // than an error.
    const std::pair<const char*, FileKind> cases[] = {
        {"file", FileKind::Regular},        {"link", FileKind::Regular},       {"missing", FileKind::Missing},
        {"sub/missing", FileKind::Missing}, {"file/below", FileKind::Missing}, {"dangling", FileKind::Other},
        {"pipe", FileKind::Other},          {"sub", FileKind::Other}};
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(qvpn::KindOf((m_dir + "/" + name).c_str()), kind) << name;
}

TEST_F(FileCheckTest, PipeIsRefusedAndNeverWaitedOn) {
    // If the call waited on the pipe, this test would never finish. The refusal is reported as
    // access denied.
    EXPECT_EQ(qvpn::OpenRegularFile((m_dir + "/pipe").c_str()), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(qvpn::OpenRegularFile((m_dir + "/sub").c_str()), -1);
    // A link to a regular file is followed and opened, and the five bytes read are the "bytes"
    // written in SetUp.
    int fd = qvpn::OpenRegularFile((m_dir + "/link").c_str());
    ASSERT_GE(fd, 0);
    char buffer[8] = {};
    EXPECT_EQ(read(fd, buffer, sizeof buffer), 5);
    close(fd);
}

TEST_F(FileCheckTest, PathsResolveThroughTheirLinks) {
    // Links are followed before judging. "within" stays inside, while "away" leads outside even
    // when the rest of the path does not exist yet. ".." is applied after resolving, so
    // "sub/deeper/../../x" is still inside while "sub/../../x" leaves.
    const std::pair<const char*, bool> cases[] = {
        {"file", true},         {"sub/new/x", true},    {"within/deeper/x", true},
        {"away/x", false},      {"away/new/x", false},  {"sub/../file", true},
        {"sub/../../x", false}, {"new/../../x", false}, {"sub/deeper/../../x", true},
        {"..", false}};
    for (const auto& [name, inside] : cases)
        EXPECT_EQ(qvpn::ResolvesInside(name, m_dir), inside) << name;
    // Relative to the working folder as well.
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    // Backslashes are accepted as separators here, and relative paths resolve from the working
    // folder set just above.
    EXPECT_TRUE(qvpn::ResolvesInside("sub\\x", m_dir));
    EXPECT_FALSE(qvpn::ResolvesInside("away\\x", m_dir));
    // The expected path is made canonical before comparing. A first part that does not exist gives
    // an empty string.
    EXPECT_EQ(qvpn::ResolvedPath("within\\a"), fs::canonical(m_dir).string() + "/sub/a");
    EXPECT_EQ(qvpn::ResolvedPath("nowhere\\a"), "");
}

TEST_F(FileCheckTest, ExclusiveCreateNeverGoesThroughALink) {
    WriteFile(m_outside + "/target", "precious");
    // The name already exists as a link to a file outside. An exclusive create must fail with
    // ERROR_FILE_EXISTS rather than follow the link, and the target's contents must stay
    // untouched.
    fs::create_symlink(m_outside + "/target", m_dir + "/temp");
    CFile file;
    EXPECT_FALSE(
        file.Open((m_dir + "/temp").c_str(), CFile::modeCreate | CFile::modeCreateNew | CFile::modeWrite));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(qvpn::test::ReadFile(m_outside + "/target"), "precious");
    EXPECT_TRUE(
        file.Open((m_dir + "/fresh").c_str(), CFile::modeCreate | CFile::modeCreateNew | CFile::modeWrite));
}

TEST_F(FileCheckTest, LibraryLoadedIsTheOneOpened) {
    std::string path = m_dir + "/lib.so";
    fs::copy_file(QVPN_TEST_LIBRARY, path);
    int fd = qvpn::OpenRegularFile(path.c_str());
    ASSERT_GE(fd, 0);
    // Another file takes the name after the check: the open one is still what loads.
    WriteFile(m_dir + "/other", "not a library");
    fs::rename(m_dir + "/other", path);
    // Loading goes through the descriptor, not the path, so the file now at the name has no
    // effect. A descriptor of -1 gives null.
    HMODULE library = qvpn::LoadLibraryFromHandle(fd);
    ASSERT_NE(library, nullptr);
    FARPROC entry = GetProcAddress(library, "DllRegisterServer");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(), 0x1234);
    FreeLibrary(library);
    close(fd);
    EXPECT_EQ(qvpn::LoadLibraryFromHandle(-1), nullptr);
}

} // namespace
