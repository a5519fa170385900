/*
 * Each fixture makes a fresh temporary prefix whose seed holds the SeedFiles list, a shell-script
 * client and a stamp of 1.0.0, and keeps its notes in a separate temporary folder, outside both
 * the prefix and the user folder. Launch and Start run the launcher from that prefix as a child,
 * with its output going to a file. Output and Mark read those notes back afterwards, and
 * ExpectSeeded checks a user folder against the same SeedFiles list the constructor wrote.
 */
#include "tests/launcher/LauncherFixture.h"

#include "tests/support/TestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace qvpn::test {

namespace {

// Each seed file gets this time plus its own offset (client +0, stamp +9), so a copy carrying the
// wrong file's time shows up.
constexpr long long kSeedTime = 1700000000;

} // namespace

LauncherFixture::LauncherFixture() : prefix(MakeTempDir("prefix")) {
    std::string notes = MakeTempDir("notes");
    m_mark = notes + "/client-started";
    m_output = notes + "/launcher.out";
    for (const SeedFile& file : SeedFiles())
        prefix.Put(file.name, ContentOf(file.name), file.mode, file.mtime);
    // The client appends one line per start, its working folder, a space, then each argument in
    // angle brackets: in /u with "a b" and "--flag" it writes "/u <a b><--flag>"; with no
    // arguments it writes "/u " and the newline.
    prefix.Put(
        "Quorilan VPN",
        "#!/bin/sh\n{ printf '%s ' \"$(pwd)\"; for a in \"$@\"; do printf '<%s>' \"$a\"; done; echo; } >> '" +
            m_mark + "'\n",
        0775, kSeedTime);
    prefix.Put("package-version", "1.0.0\n", 0444, kSeedTime + 9);
}

// Built once on first call; the modes give group or other write or a set-id bit, and copyMode is
// what ExpectSeeded requires instead, e.g. 04555 becomes 0755 and 0666 becomes 0644.
const std::vector<SeedFile>& LauncherFixture::SeedFiles() {
    // Modes with group and other write and a set-id bit, which a copy must not keep.
    static const std::vector<SeedFile> files = {
        {"Quorilan_Update", 04555, 0755, kSeedTime + 1},    {"Quorilan VPN.ini", 0666, 0644, kSeedTime + 2},
        {"Dawnrig_Update.ini", 0440, 0640, kSeedTime + 3},  {"res/skin.bmp", 0664, 0644, kSeedTime + 4},
        {"res/deep/banner.bmp", 0644, 0644, kSeedTime + 5},
    };
    return files;
}

std::string LauncherFixture::ContentOf(const std::string& name) {
    // Contents derive from the name, so no two seed files match, e.g. "contents of
    // res/skin.bmp\n".
    return "contents of " + name + "\n";
}

std::string LauncherFixture::UserFolder() {
    // Needs XDG_DATA_HOME set in this process; the launcher inherits it unless a case's env
    // overrides it.
    return std::string(getenv("XDG_DATA_HOME")) + "/quorilan-vpn/program";
}

std::string LauncherFixture::Output() const {
    return ReadFile(m_output);
}

std::string LauncherFixture::Mark() const {
    return ReadFile(m_mark);
}

// The caller picks the output file so that children running at once do not share one; the launcher
// gets no arguments.
void LauncherFixture::Start(ChildProcess& child, const std::string& output,
                            const std::vector<std::pair<std::string, std::string>>& env) {
    ChildOptions options;
    options.env = env;
    options.outputPath = output;
    ASSERT_TRUE(child.Start({prefix.Launcher()}, options)) << child.Error();
}

// Returns the raw wait status, or -1 after recording a failure if the child could not start or
// outlived 60000 ms and was killed.
int LauncherFixture::Launch(const std::vector<std::string>& args,
                            const std::vector<std::pair<std::string, std::string>>& env,
                            long long fileSizeLimit) {
    ChildOptions options;
    options.env = env;
    options.outputPath = m_output;
    options.fileSizeLimit = fileSizeLimit;
    std::vector<std::string> argv = {prefix.Launcher()};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child;
    if (!child.Start(argv, options)) {
        ADD_FAILURE() << child.Error();
        return -1;
    }
    if (!child.Wait(60000)) {
        child.Kill();
        ADD_FAILURE() << "the launcher did not end: " << Output();
        return -1;
    }
    return child.Status();
}

void PutFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, content);
}

// The ASSERT on a link ends the whole check at the first linked file; times are compared in
// nanoseconds, e.g. kSeedTime+2 must read 1700000002000000000.
void ExpectSeeded(const std::string& userFolder, const std::string& version) {
    for (const SeedFile& file : LauncherFixture::SeedFiles()) {
        std::string path = userFolder + "/" + file.name;
        SCOPED_TRACE(path);
        ASSERT_FALSE(IsLink(path));
        EXPECT_EQ(ReadFile(path), LauncherFixture::ContentOf(file.name));
        EXPECT_EQ(ModeOf(path), file.copyMode);
        EXPECT_EQ(MtimeNsOf(path), file.mtime * 1000000000);
    }
    // The client and stamp are checked apart from the list, since their copies get 0755 and 0644
    // where the seed has 0775 and 0444.
    EXPECT_EQ(ModeOf(userFolder + "/Quorilan VPN"), 0755u);
    EXPECT_EQ(ReadFile(userFolder + "/package-version"), version);
    EXPECT_EQ(ModeOf(userFolder + "/package-version"), 0644u);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(userFolder))
        EXPECT_EQ(entry.path().filename().string().rfind(".qvpn-seed-", 0), std::string::npos)
            << "a temporary file was left: " << entry.path();
}

} // namespace qvpn::test
