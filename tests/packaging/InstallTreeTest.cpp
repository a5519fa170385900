// `cmake --install` of this build tree into a fresh prefix: the package's files, with the programs
// stripped and their debug information filed by build id, as a debugger looks for it.
#include "tests/packaging/Commands.h"
#include "tests/packaging/PackageLayout.h"
#include "tests/support/TestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qvpn::test {
namespace {

namespace fs = std::filesystem;

// The mode as ls shows it.
std::string ModeString(mode_t mode) {
    std::string text = S_ISDIR(mode) ? "d" : S_ISREG(mode) ? "-" : "?";
    const char* letters = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit)
        text += (mode & (0400 >> bit)) ? letters[bit] : '-';
    if (mode & (S_ISUID | S_ISGID | S_ISVTX))
        text += "+special";
    return text;
}

std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st;
        if (lstat(entry.path().c_str(), &st) != 0)
            continue;
        std::string path = fs::relative(entry.path(), root);
        tree[S_ISDIR(st.st_mode) ? path + "/" : path] = ModeString(st.st_mode);
    }
    return tree;
}

TEST(InstallTreeTest, PutsThePackageFilesUnderAPrefixWithStrippedProgramsAndTheirDebugInformationBeside) {
    std::string prefix = MakeTempDir("prefix") + "/opt/quorilan";
    CommandResult install = RunCommand({"cmake", "--install", QVPN_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(install.exitCode, 0) << Describe(install);

    std::map<std::string, std::string> expected = ExpectedLayout();
    for (const auto& [path, built] : Programs()) {
        SCOPED_TRACE(path);
        CommandResult program = RunCommand({"file", "-b", prefix + "/" + path});
        EXPECT_NE(program.output.find(", stripped"), std::string::npos) << program.output;
        std::string id = BuildId(program.output);
        ASSERT_FALSE(id.empty()) << program.output;
        EXPECT_EQ(id, BuildId(RunCommand({"file", "-b", built}).output));
        CommandResult debug = RunCommand({"file", "-b", DebugFile(prefix, id)});
        EXPECT_EQ(BuildId(debug.output), id) << debug.output;
        EXPECT_NE(debug.output.find("with debug_info"), std::string::npos) << debug.output;
        std::string debugPath = DebugFile("", id).substr(1); // relative to the prefix
        expected["lib/debug/"] = expected["lib/debug/.build-id/"] = "drwxr-xr-x";
        expected[debugPath.substr(0, debugPath.rfind('/') + 1)] = "drwxr-xr-x";
        expected[debugPath] = "-rw-r--r--";
    }
    EXPECT_EQ(Tree(prefix), expected);

    // Installed again over itself: the programs come back whole and leave the same tree.
    install = RunCommand({"cmake", "--install", QVPN_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(install.exitCode, 0) << Describe(install);
    EXPECT_EQ(Tree(prefix), expected);
}

} // namespace
} // namespace qvpn::test
