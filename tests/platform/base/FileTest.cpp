/*
 * Exercises the file layer through backslash system paths. It covers CFile open, read, write and
 * share modes, and how their failures map to last-error codes and exceptions. It also checks
 * CFileFind matching with wildcards, times and sizes, and line reading from text files. Each test
 * works in its own folder from MakeTempDir and converts paths with SystemPath before handing them
 * to the layer.
 */
#include "platform/base/File.h"
#include "platform/base/FileFind.h"
#include "platform/base/LastError.h"
#include "platform/base/Path.h"
#include "platform/base/TextFile.h"
#include "tests/support/TestEnv.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

using qvpn::SystemPath;
using qvpn::test::MakeTempDir;
using qvpn::test::ReadFile;
using qvpn::test::WriteFile;

TEST(CFileTest, CreateWriteReadClose) {
    std::string dir = MakeTempDir();
    CString path = SystemPath(dir + "/data.bin");
    {
        CFile f;
        ASSERT_TRUE(
            f.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite | CFile::typeBinary));
        f.Write("hello\r\n", 7);
        f.Write("\0x", 2);
        EXPECT_EQ(f.GetLength(), 9u);
    }
    EXPECT_EQ(ReadFile(dir + "/data.bin"), std::string("hello\r\n\0x", 9));
    CFile r;
    ASSERT_TRUE(r.Open(path, CFile::modeRead));
    char buf[16];
    EXPECT_EQ(r.Read(buf, sizeof buf), 9u);
    // A second read at end of file returns 0 rather than failing.
    EXPECT_EQ(r.Read(buf, sizeof buf), 0u);
    r.Close();
    EXPECT_FALSE(r.IsOpen());
}

TEST(CFileTest, OpenErrors) {
    std::string dir = MakeTempDir();
    CFile f;
    CFileException e;
    EXPECT_FALSE(f.Open(SystemPath(dir + "/none.bin"), CFile::modeRead, &e));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    // A missing parent folder is a different error from a missing file. The exception carries the
    // OS code in m_lOsError as well as its cause.
    EXPECT_FALSE(f.Open(SystemPath(dir + "/no/none.bin"), CFile::modeCreate | CFile::modeWrite, &e));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(e.m_lOsError, static_cast<LONG>(ERROR_PATH_NOT_FOUND));
}

TEST(CFileTest, DenyWriteKeepsOtherWritersOutButNotReaders) {
    std::string dir = MakeTempDir();
    CString path = SystemPath(dir + "/locked.bin");
    CFile writer;
    ASSERT_TRUE(writer.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite));
    writer.Write("keep", 4);

    CFile second;
    // The second writer asks for write access while the first denies writers, so it fails with a
    // sharing violation.
    EXPECT_FALSE(second.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(ReadFile(dir + "/locked.bin"), "keep") << "a refused create must not empty the file";

    CFile reader;
    // A reader that shares everything is let in. Once the writer closes, the second writer may
    // open.
    EXPECT_TRUE(reader.Open(path, CFile::modeRead | CFile::shareDenyNone));
    writer.Close();
    EXPECT_TRUE(second.Open(path, CFile::modeWrite | CFile::shareDenyWrite));
}

TEST(CFileTest, WriteFailureThrowsWithTheCode) {
    std::string dir = MakeTempDir();
    CFile f;
    ASSERT_TRUE(f.Open(SystemPath(dir + "/big.bin"), CFile::modeCreate | CFile::modeWrite));
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // The file size limit is dropped to 1024 bytes and SIGXFSZ is ignored, so a write past the
    // limit fails with an error instead of killing the process.
    struct rlimit small = {1024, old.rlim_max};
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    std::string block(4096, 'x');
    bool thrown = false;
    try {
        // The first 1024 bytes reach the limit exactly, so the second write must throw with
        // ERROR_FILE_TOO_LARGE.
        f.Write(block.data(), 1024);
        f.Write(block.data(), static_cast<UINT>(block.size()));
    } catch (const CFileException& e) {
        thrown = true;
        EXPECT_EQ(e.m_lOsError, static_cast<LONG>(ERROR_FILE_TOO_LARGE));
    }
    // The old limit and handler are restored before the final check, so a failure does not leave
    // them changed for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(thrown);
}

TEST(CFileFindTest, FirstMatchAndLastWriteTime) {
    std::string dir = MakeTempDir();
    WriteFile(dir + "/a.dll", "a");
    WriteFile(dir + "/b.dll", "bb");
    WriteFile(dir + "/c.txt", "c");
    // A fixed modification time, in seconds, so GetLastWriteTime can be compared exactly.
    struct utimbuf times = {1700000000, 1700000000};
    ASSERT_EQ(utime((dir + "/a.dll").c_str(), &times), 0);

    CFileFind exact;
    ASSERT_TRUE(exact.FindFile(SystemPath(dir + "/a.dll")));
    // With an exact name, FindFile already holds the one match. FindNextFile returns false because
    // that match is the last.
    EXPECT_FALSE(exact.FindNextFile()) << "the only match is the last";
    CTime t;
    ASSERT_TRUE(exact.GetLastWriteTime(t));
    EXPECT_EQ(t.GetTime(), 1700000000);
    EXPECT_EQ(exact.GetFilePath(), SystemPath(dir + "/a.dll"));

    CFileFind wild;
    ASSERT_TRUE(wild.FindFile(SystemPath(dir + "/*.dll")));
    // FindNextFile returns true while another match follows. The calls step to a.dll and then
    // b.dll, leaving out c.txt, and the second call is false because b.dll is the last match.
    EXPECT_TRUE(wild.FindNextFile());
    EXPECT_EQ(wild.GetFileName(), "a.dll");
    EXPECT_FALSE(wild.FindNextFile());
    EXPECT_EQ(wild.GetFileName(), "b.dll");
    EXPECT_EQ(wild.GetLength(), 2u);

    std::string hidden = MakeTempDir();
    WriteFile(hidden + "/.cache.dll", "h");
    CFileFind dotted;
    EXPECT_TRUE(dotted.FindFile(SystemPath(hidden + "/*.dll"))) << "a leading dot is no hidden mark here";
    dotted.FindNextFile();
    EXPECT_EQ(dotted.GetFileName(), ".cache.dll");

    CFileFind none;
    EXPECT_FALSE(none.FindFile(SystemPath(dir + "/missing.dll")));
    // After a failed search there is no current entry, so no time can be read.
    EXPECT_FALSE(none.GetLastWriteTime(t));
}

TEST(TextFileTest, LinesInPartsOfAtMost1023Bytes) {
    std::string dir = MakeTempDir();
    std::string longLine(1500, 'x');
    // The 1500-byte line must come back as 1023 bytes, then the remaining 477 with its newline. CR
    // LF becomes a bare newline, and a last line without a newline still counts.
    WriteFile(dir + "/v.txt", "a|b\r\n" + longLine + "\n\r\nlast");
    FILE* f = qvpn::OpenStdFile(SystemPath(dir + "/v.txt"), "rt");
    ASSERT_NE(f, nullptr);
    char buf[1024];
    std::vector<std::string> lines;
    while (qvpn::ReadTextLine(buf, sizeof buf, f))
        lines.push_back(buf);
    fclose(f);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "a|b\n");
    EXPECT_EQ(lines[1], std::string(1023, 'x'));
    EXPECT_EQ(lines[2], std::string(477, 'x') + "\n");
    EXPECT_EQ(lines[3], "\n");
    EXPECT_EQ(lines[4], "last");

    // A missing file gives null and sets the last error, like the other open calls.
    EXPECT_EQ(qvpn::OpenStdFile(SystemPath(dir + "/none.txt"), "rt"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

} // namespace
