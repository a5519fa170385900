// The launcher's failures: each ends with its own exit status and a line on standard error that
// says what is wrong, without starting the client; a full disk leaves no half folder behind.
#include "tests/launcher/LauncherFixture.h"
#include "tests/support/TestEnv.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvpn::test {
namespace {

namespace fs = std::filesystem;

// One failure row: prepare breaks one thing given the fixture and the user folder path, env is
// laid over the test environment for the launch, and exitCode and message are the status and the
// text the output must hold.
struct FailureCase {
    const char* name;
    std::function<void(LauncherFixture&, const std::string& user)> prepare;
    std::vector<std::pair<std::string, std::string>> env;
    int exitCode;
    const char* message;
};

// Seed faults end with 66, unusable HOME and XDG_DATA_HOME with 78, user folder faults with 73 and
// an unstartable client with 126.
const FailureCase kFailures[] = {
    {"NoSeedFolder",
     [](LauncherFixture& l, const std::string&) { fs::remove_all(l.prefix.Seed()); },
     {},
     66,
     "no program folder of the package at "},
    {"SeedWithoutStamp",
     [](LauncherFixture& l, const std::string&) { fs::remove(l.prefix.Seed() + "/package-version"); },
     {},
     66,
     "has no package-version file"},
    {"SeedStampALink",
     [](LauncherFixture& l, const std::string&) {
         // The stamp becomes a link to a real version file outside the seed; the expected message
         // equals the missing-stamp case, so a linked stamp counts as absent rather than being
         // followed.
         fs::remove(l.prefix.Seed() + "/package-version");
         PutFile(l.prefix.Root() + "/version", "1.0.0\n");
         fs::create_symlink(l.prefix.Root() + "/version", l.prefix.Seed() + "/package-version");
     },
     {},
     66,
     "has no package-version file"},
    {"SeedStampNotAVersion",
     [](LauncherFixture& l, const std::string&) { l.prefix.Put("package-version", "one.two\n", 0444, 0); },
     {},
     66,
     "does not hold a version"},
    {"NoHome",
     [](LauncherFixture&, const std::string&) {},
     {{"HOME", ""}, {"XDG_DATA_HOME", ""}},
     78,
     "neither XDG_DATA_HOME nor HOME"},
    {"RelativeFoldersOnly",
     [](LauncherFixture&, const std::string&) {},
     {{"HOME", "home"}, {"XDG_DATA_HOME", "data"}},
     78,
     "neither XDG_DATA_HOME nor HOME"},
    {"UserFolderIsAFile",
     [](LauncherFixture&, const std::string& user) { PutFile(user, "a file\n"); },
     {},
     73,
     "cannot open "},
    {"FolderWhereAFileBelongs",
     [](LauncherFixture&, const std::string& user) { fs::create_directories(user + "/Quorilan VPN.ini/x"); },
     {},
     73,
     "a folder stands where "},
    {"FileWhereAFolderBelongs",
     [](LauncherFixture&, const std::string& user) { PutFile(user + "/res", "x\n"); },
     {},
     73,
     "a file stands where the folder "},
    {"LockFileAFolder",
     [](LauncherFixture&, const std::string& user) { fs::create_directories(user + "/.seed.lock"); },
     {},
     73,
     ".seed.lock"},
    {"ClientNotExecutable",
     [](LauncherFixture& l, const std::string&) { chmod((l.prefix.Seed() + "/Quorilan VPN").c_str(), 0644); },
     {},
     126,
     "cannot start "},
};

class LauncherFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(LauncherFailureTest, EndsWithItsStatusAndSaysWhy) {
    const FailureCase& c = GetParam();
    LauncherFixture launcher;
    std::string user = LauncherFixture::UserFolder();
    c.prepare(launcher, user);
    // Passing {} replaces the default arguments, so the launcher gets none.
    int status = launcher.Launch({}, c.env);
    // Checked first so WEXITSTATUS is only read from a normal exit, not a signal.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << launcher.Output();
    // rfind from position 0 only matches at the start, so the output must begin with the prefix.
    EXPECT_EQ(launcher.Output().rfind("quorilan-vpn: ", 0), 0u) << launcher.Output();
    EXPECT_NE(launcher.Output().find(c.message), std::string::npos) << launcher.Output();
    EXPECT_EQ(launcher.Mark(), "");
}

// Each case's name becomes its test name, so names must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(Failures, LauncherFailureTest, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(LauncherOwnerTest, RefusesAFolderOfAnotherUser) {
    // Only root can chown the folder to another owner, so other users skip.
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    LauncherFixture launcher;
    std::string user = LauncherFixture::UserFolder();
    fs::create_directories(user);
    ASSERT_EQ(chown(user.c_str(), 65534, 65534), 0);
    int status = launcher.Launch();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 73);
    EXPECT_NE(launcher.Output().find("belongs to another user"), std::string::npos) << launcher.Output();
    // The foreign folder must stay empty: nothing was copied into it before the refusal.
    EXPECT_TRUE(fs::is_empty(user));
}

// A link the user made from the folder to one of their own elsewhere (another disk) is followed.
TEST(LauncherOwnerTest, FollowsTheUsersOwnLinkToTheFolder) {
    LauncherFixture launcher;
    std::string user = LauncherFixture::UserFolder();
    std::string elsewhere = MakeTempDir("other-disk");
    // The link's parent must exist before the directory link can be made.
    fs::create_directories(fs::path(user).parent_path());
    fs::create_directory_symlink(elsewhere, user);
    int status = launcher.Launch();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << launcher.Output();
    EXPECT_TRUE(IsLink(user));
    ExpectSeeded(elsewhere, "1.0.0\n");
    // The client's recorded working folder is the link's target, with the default arguments.
    EXPECT_EQ(launcher.Mark(), elsewhere + " <a b><--flag>\n");
}

TEST(LauncherOwnerTest, MakesAFolderOthersCouldWriteToPrivate) {
    LauncherFixture launcher;
    std::string user = LauncherFixture::UserFolder();
    fs::create_directories(user);
    // chmod ignores the umask, so the folder really is 0777; afterwards group and other write must
    // be gone, leaving 0755.
    chmod(user.c_str(), 0777);
    int status = launcher.Launch();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << launcher.Output();
    EXPECT_EQ(ModeOf(user), 0755u);
}

// A disk that fills up mid-copy (a file-size limit here): the launcher says so, leaves no stamp and
// no temporary file, and the next start with room completes the folder.
TEST(LauncherDiskFullTest, LeavesAFolderTheNextStartCompletes) {
    LauncherFixture launcher;
    // At 256 KiB this file is larger than the 64 KiB file-size limit of the next launch, so its
    // copy fails partway.
    launcher.prefix.Put("res/large.dat", std::string(256 * 1024, 'L'), 0644, 1700000000);
    std::string user = LauncherFixture::UserFolder();
    // The third argument is the file-size limit in bytes; exceeding it raises the file-size
    // signal, which would end the launcher by signal, caught by the next assertion.
    int status = launcher.Launch({}, {}, 64 * 1024);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 73);
    EXPECT_NE(launcher.Output().find("is full"), std::string::npos) << launcher.Output();
    EXPECT_EQ(launcher.Mark(), "");
    EXPECT_FALSE(fs::exists(user + "/package-version"));
    // No entry anywhere below the folder may keep the ".qvpn-seed-" temporary prefix.
    for (const auto& entry : fs::recursive_directory_iterator(user))
        EXPECT_EQ(entry.path().filename().string().rfind(".qvpn-seed-", 0), std::string::npos)
            << entry.path();

    // Without the limit the same folder is completed and the large file arrives whole.
    status = launcher.Launch();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << launcher.Output();
    ExpectSeeded(user, "1.0.0\n");
    EXPECT_EQ(ReadFile(user + "/res/large.dat"), std::string(256 * 1024, 'L'));
}

// The launcher ignores the file-size signal while it copies; the client must not inherit that.
TEST(LauncherSignalTest, ClientGetsTheFileSizeSignalAsTheLauncherDid) {
    LauncherFixture launcher;
    std::string status = MakeTempDir("client") + "/status";
    // The client is replaced by a script that saves the SigIgn line of its own process status.
    launcher.prefix.Put("Quorilan VPN", "#!/bin/sh\ngrep SigIgn /proc/$$/status > '" + status + "'\n", 0755,
                        0);
    int rc = launcher.Launch();
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << launcher.Output();
    std::string line = ReadFile(status);
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    // substr(7) skips "SigIgn:" and the rest is a hex mask in which signal n is bit n-1.
    unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << line;
}

// The launcher has no windows: it must not pull in the dialog framework or Qt at all.
TEST(LauncherLinkTest, NeedsNoQtLibrary) {
    std::string out = MakeTempDir("readelf") + "/dynamic";
    ChildProcess readelf;
    ChildOptions options;
    options.outputPath = out;
    ASSERT_TRUE(readelf.Start({"readelf", "--dynamic", QVPN_LAUNCHER_PROGRAM}, options)) << readelf.Error();
    ASSERT_TRUE(readelf.Wait(30000));
    ASSERT_EQ(readelf.Status(), 0) << ReadFile(out);
    std::string dynamic = ReadFile(out);
    // Requiring at least one NEEDED entry shows readelf really listed the dynamic section, so the
    // absence of libQt means something.
    ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("libQt"), std::string::npos) << dynamic;
}

} // namespace
} // namespace qvpn::test
