// The launcher from an installed prefix against the states a user's program folder can be in:
// missing, older, current, newer, damaged, half copied by a crash, with links planted in it, with
// files of the user's own. Each case checks what was copied, what was kept, that the client ran in
// the user's folder with the arguments, and that the seed was not touched.
#include "tests/launcher/LauncherFixture.h"
#include "tests/support/TestEnv.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvpn::test {
namespace {

namespace fs = std::filesystem;

// Files outside the user's folder that planted links point at; none may change.
struct Outside {
    std::string folder;
    std::string file(const std::string& name) const { return folder + "/" + name; }
};

struct SeedingCase {
    const char* name;
    const char* seedVersion;
    // Puts the user's folder (`user`) into the case's state; `outside` is a folder beside it.
    std::function<void(const std::string& user, const Outside& outside)> prepare;
    bool refreshed;
    // Further checks after the launch.
    std::function<void(const std::string& user, const Outside& outside)> check;
};

void Stamp(const std::string& user, const std::string& text) {
    PutFile(user + "/package-version", text);
}

void Link(const std::string& target, const std::string& link) {
    fs::create_directories(fs::path(link).parent_path());
    fs::create_symlink(target, link);
}

const SeedingCase kCases[] = {
    {"MissingUserFolder", "1.0.0", [](const std::string& user, const Outside&) { fs::remove(user); }, true,
     [](const std::string& user, const Outside&) { EXPECT_EQ(ModeOf(user), 0700u); }},
    {"MissingDataHome", "1.0.0",
     [](const std::string& user, const Outside&) { fs::remove_all(fs::path(user).parent_path()); }, true,
     [](const std::string& user, const Outside&) {
         EXPECT_EQ(ModeOf(fs::path(user).parent_path()), 0700u);
         EXPECT_EQ(ModeOf(user), 0700u);
     }},
    {"OlderStamp", "1.0.0",
     [](const std::string& user, const Outside&) {
         Stamp(user, "0.9.9\n");
         PutFile(user + "/Quorilan VPN.ini", "[SERVICE]\nBase URL=http://old.example/\n");
     },
     true, nullptr},
    {"NumbersComparedAsNumbers", "1.0.10",
     [](const std::string& user, const Outside&) { Stamp(user, "1.0.9\n"); }, true, nullptr},
    {"EqualStampKeepsFilesAndFillsMissingOnes", "1.0.0",
     [](const std::string& user, const Outside&) {
         Stamp(user, "1.0\n");
         PutFile(user + "/Quorilan VPN.ini", "mine\n");
     },
     false,
     [](const std::string& user, const Outside&) {
         EXPECT_EQ(ReadFile(user + "/Quorilan VPN.ini"), "mine\n");
         EXPECT_EQ(ReadFile(user + "/package-version"), "1.0\n");
         // What was missing is there now: the client and the updater above all.
         EXPECT_EQ(ReadFile(user + "/Quorilan_Update"), LauncherFixture::ContentOf("Quorilan_Update"));
         EXPECT_EQ(ReadFile(user + "/res/deep/banner.bmp"),
                   LauncherFixture::ContentOf("res/deep/banner.bmp"));
     }},
    {"NewerUserStamp", "1.0.0",
     [](const std::string& user, const Outside&) {
         Stamp(user, "1.0.0.1\n");
         PutFile(user + "/Quorilan VPN.ini", "mine\n");
     },
     false,
     [](const std::string& user, const Outside&) {
         EXPECT_EQ(ReadFile(user + "/Quorilan VPN.ini"), "mine\n");
         EXPECT_EQ(ReadFile(user + "/package-version"), "1.0.0.1\n");
     }},
    {"DamagedStamp", "1.0.0",
     [](const std::string& user, const Outside&) {
         Stamp(user, "9.9.9 and some");
         PutFile(user + "/Quorilan VPN.ini", "stale\n");
     },
     true, nullptr},
    {"OverlongStamp", "1.0.0",
     [](const std::string& user, const Outside&) { Stamp(user, std::string(4096, '9')); }, true, nullptr},
    {"HalfCopiedByACrash", "1.0.0",
     [](const std::string& user, const Outside&) {
         // A launcher killed mid-copy: some files whole, one cut short, a temporary file, no stamp.
         PutFile(user + "/Quorilan_Update", LauncherFixture::ContentOf("Quorilan_Update"));
         PutFile(user + "/Quorilan VPN", "#!/bin/sh\n{ pw");
         PutFile(user + "/.qvpn-seed-00112233aabbccdd", "half a file");
         PutFile(user + "/res/.qvpn-seed-0123456789abcdef", "half");
     },
     true, nullptr},
    {"PlantedLinksAreReplacedNotWrittenThrough", "1.0.0",
     [](const std::string& user, const Outside& outside) {
         Stamp(user, "0.1\n");
         for (const char* name : {"victim.ini", "victim.version", "victim.lock", "victim.bin"})
             PutFile(outside.file(name), std::string("precious ") + name + "\n");
         fs::create_directories(outside.file("victim-folder"));
         fs::remove(user + "/package-version");
         Link(outside.file("victim.version"), user + "/package-version");
         Link(outside.file("victim.ini"), user + "/Quorilan VPN.ini");
         Link(outside.file("victim.lock"), user + "/.seed.lock");
         Link(outside.file("victim.bin"), user + "/Quorilan VPN");
         Link(outside.file("victim-folder"), user + "/res");
     },
     true,
     [](const std::string& user, const Outside& outside) {
         for (const char* name : {"victim.ini", "victim.version", "victim.lock", "victim.bin"})
             EXPECT_EQ(ReadFile(outside.file(name)), std::string("precious ") + name + "\n");
         EXPECT_TRUE(fs::is_empty(outside.file("victim-folder")));
         EXPECT_FALSE(IsLink(user + "/res"));
         EXPECT_FALSE(IsLink(user + "/.seed.lock"));
     }},
    {"UserFilesAreKept", "1.0.0",
     [](const std::string& user, const Outside&) {
         Stamp(user, "0.9\n");
         PutFile(user + "/Quorilan_Update.log", "log\n");
         PutFile(user + "/Del.TMP", "old updater\n");
         PutFile(user + "/modules/addon.dat", "addon\n");
         PutFile(user + "/res/user.bmp", "user's own\n");
     },
     true,
     [](const std::string& user, const Outside&) {
         EXPECT_EQ(ReadFile(user + "/Quorilan_Update.log"), "log\n");
         EXPECT_EQ(ReadFile(user + "/Del.TMP"), "old updater\n");
         EXPECT_EQ(ReadFile(user + "/modules/addon.dat"), "addon\n");
         EXPECT_EQ(ReadFile(user + "/res/user.bmp"), "user's own\n");
     }},
};

class LauncherSeedingTest : public testing::TestWithParam<SeedingCase> {};

TEST_P(LauncherSeedingTest, SeedsTheUserFolderAndStartsTheClientThere) {
    const SeedingCase& c = GetParam();
    LauncherFixture launcher;
    launcher.prefix.Put("package-version", std::string(c.seedVersion) + "\n", 0444, 1700000009);
    std::string user = LauncherFixture::UserFolder();
    Outside outside{MakeTempDir("outside")};
    fs::create_directories(user);
    c.prepare(user, outside);
    std::string before = launcher.prefix.Listing();

    int status = launcher.Launch();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << launcher.Output();

    EXPECT_EQ(launcher.Mark(), user + " <a b><--flag>\n") << launcher.Output();
    if (c.refreshed)
        ExpectSeeded(user, std::string(c.seedVersion) + "\n");
    if (c.check)
        c.check(user, outside);
    EXPECT_EQ(launcher.prefix.Listing(), before) << "the seed was written to";
}

INSTANTIATE_TEST_SUITE_P(States, LauncherSeedingTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SeedingCase>& info) { return info.param.name; });

// XDG_DATA_HOME unset (empty) or relative, which the base directory rules ignore: the folder is
// the one below HOME.
class LauncherDataHomeTest : public testing::TestWithParam<const char*> {};

TEST_P(LauncherDataHomeTest, FallsBackToTheFolderBelowHome) {
    LauncherFixture launcher;
    std::string home = getenv("HOME");
    int status = launcher.Launch({}, {{"XDG_DATA_HOME", GetParam()}});
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << launcher.Output();
    std::string user = home + "/.local/share/quorilan-vpn/program";
    EXPECT_EQ(launcher.Mark(), user + " \n");
    ExpectSeeded(user, "1.0.0\n");
}

INSTANTIATE_TEST_SUITE_P(Values, LauncherDataHomeTest, testing::Values("", "relative/data"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return *info.param ? "Relative" : "Empty";
                         });

// A refresh by a newer package replaces the files of the older one, times included, and a second
// start with nothing new copies nothing: the files keep their inode.
TEST(LauncherUpgradeTest, RefreshesOnceForEachNewerPackage) {
    LauncherFixture launcher;
    std::string user = LauncherFixture::UserFolder();
    int status = launcher.Launch();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << launcher.Output();
    struct stat first;
    ASSERT_EQ(stat((user + "/Quorilan VPN.ini").c_str(), &first), 0);
    status = launcher.Launch();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << launcher.Output();
    struct stat second;
    ASSERT_EQ(stat((user + "/Quorilan VPN.ini").c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino) << "copied again although nothing was new";

    launcher.prefix.Put("Quorilan VPN.ini", "[SERVICE]\nBase URL=http://new.example/\n", 0644, 1800000000);
    launcher.prefix.Put("package-version", "1.1.0\n", 0444, 1800000000);
    status = launcher.Launch();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << launcher.Output();
    EXPECT_EQ(ReadFile(user + "/Quorilan VPN.ini"), "[SERVICE]\nBase URL=http://new.example/\n");
    EXPECT_EQ(MtimeNsOf(user + "/Quorilan VPN.ini"), 1800000000LL * 1000000000);
    EXPECT_EQ(ReadFile(user + "/package-version"), "1.1.0\n");
}

} // namespace
} // namespace qvpn::test
