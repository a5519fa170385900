// What the package holds, read from the .deb and its -dbgsym twin without installing anything.
#include "tests/packaging/Commands.h"
#include "tests/packaging/DebianPackage.h"
#include "tests/packaging/PackageEnvironment.h"
#include "tests/packaging/PackageLayout.h"
#include "tests/support/TestFiles.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>

namespace qvpn::test {
namespace {

namespace fs = std::filesystem;

class PackageContentTest : public testing::Test {
protected:
    void SetUp() override {
        const PackageEnvironment& env = PackageEnvironment::Get();
        ASSERT_FALSE(env.Deb().empty()) << env.Error();
        m_deb = env.Deb();
        m_debugDeb = env.DebugDeb();
    }

    std::string m_deb;
    std::string m_debugDeb;
};

TEST_F(PackageContentTest, ControlNamesThePackageItsVersionAndWhatItNeeds) {
    CommandResult arch = RunCommand({"dpkg", "--print-architecture"});
    ASSERT_EQ(arch.exitCode, 0) << Describe(arch);
    std::string architecture = Lines(arch.output).at(0);
    EXPECT_EQ(fs::path(m_deb).filename(), "quorilan-vpn_" QVPN_PACKAGE_VERSION "_" + architecture + ".deb");

    std::string error;
    std::map<std::string, std::string> fields = DebianPackage(m_deb).Fields(&error);
    ASSERT_FALSE(fields.empty()) << error;
    EXPECT_EQ(fields["Package"], "quorilan-vpn");
    EXPECT_EQ(fields["Version"], QVPN_PACKAGE_VERSION);
    EXPECT_EQ(fields["Architecture"], architecture);
    EXPECT_EQ(fields["Section"], "net");
    EXPECT_EQ(fields["Priority"], "optional");
    EXPECT_TRUE(std::regex_match(fields["Maintainer"], std::regex("[^<>]+ <[^<>@ ]+@[^<> ]+>")))
        << fields["Maintainer"];
    // A one-line synopsis, then a long description.
    std::vector<std::string> description = Lines(fields["Description"]);
    ASSERT_GE(description.size(), 3u) << fields["Description"];
    EXPECT_LE(description[0].size(), 80u);
    EXPECT_EQ(RelationNames(fields["Recommends"]),
              (std::vector<std::string>{"network-manager", "network-manager-pptp"}));

    // The font by name, the libraries the programs link as dpkg-shlibdeps found them.
    std::vector<std::string> depends = RelationNames(fields["Depends"]);
    for (const char* needed : {"fonts-nanum", "libqt6widgets6", "libqt6gui6", "libqt6core6", "libcurl4",
                               "libssl3", "libsecret-1-0", "zlib1g", "libc6", "libstdc++6"})
        EXPECT_NE(std::find(depends.begin(), depends.end(), needed), depends.end())
            << needed << " missing from Depends: " << fields["Depends"];
    // A versioned dependency is what shlibdeps adds; a hand-written list would have none.
    EXPECT_TRUE(std::regex_search(fields["Depends"], std::regex("libqt6widgets6 \\(>= [0-9]")))
        << fields["Depends"];
}

TEST_F(PackageContentTest, HoldsExactlyTheInstalledLayoutOwnedByRootAndWritableByNoUser) {
    std::string error;
    std::vector<DebianPackage::Entry> entries = DebianPackage(m_deb).Entries(&error);
    ASSERT_FALSE(entries.empty()) << error;
    std::map<std::string, std::string> layout;
    for (const DebianPackage::Entry& entry : entries) {
        EXPECT_EQ(entry.owner, "root/root") << entry.path;
        EXPECT_TRUE(layout.emplace(entry.path, entry.mode).second) << entry.path << " twice";
    }
    std::map<std::string, std::string> expected = {{"./usr/", "drwxr-xr-x"}};
    for (const auto& [path, mode] : ExpectedLayout())
        expected["./usr/" + path] = mode;
    // Modes are compared whole: a group- or world-writable, set-id or sticky entry shows up as a difference.
    EXPECT_EQ(layout, expected);
}

TEST_F(PackageContentTest, CarriesNoPathOfTheBuildMachine) {
    std::string root = MakeTempDir("deb");
    std::string error;
    ASSERT_TRUE(DebianPackage(m_deb).Extract(root, &error)) << error;
    CommandResult control = RunCommand({"dpkg-deb", "--control", m_deb, root + "/DEBIAN"});
    ASSERT_EQ(control.exitCode, 0) << Describe(control);

    // The folders of this tree, and the name of any source file: debug information and __FILE__ carry
    // them, and objects from the compiler cache carry the folders of whichever tree compiled them first.
    auto holdsBuildPath = [](const fs::path& file) {
        std::string bytes = ReadFile(file);
        for (const char* needle : {QVPN_SOURCE_DIR, QVPN_BUILD_DIR, ".cpp"})
            if (bytes.find(needle) != std::string::npos)
                return true;
        return false;
    };
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        EXPECT_FALSE(holdsBuildPath(entry.path())) << entry.path() << " names the build machine's folders";
    }
    std::map<std::string, std::string> layout = ExpectedLayout();
    int expected = static_cast<int>(std::count_if(layout.begin(), layout.end(),
                                                  [](const auto& entry) { return entry.second[0] == '-'; }));
    EXPECT_EQ(files, expected + 2); // and control and md5sums: nothing went unsearched

    // The debug information does name the sources: the search finds what it looks for.
    std::string debugRoot = MakeTempDir("ddeb");
    ASSERT_TRUE(DebianPackage(m_debugDeb).Extract(debugRoot, &error)) << error;
    bool found = false;
    for (const auto& entry : fs::recursive_directory_iterator(debugRoot))
        found = found || (entry.is_regular_file() && holdsBuildPath(entry.path()));
    EXPECT_TRUE(found) << "no debug file names a source file: is the search broken?";
}

TEST_F(PackageContentTest, ProgramsAreStrippedAndTheirDebugInformationIsInTheDbgsymPackage) {
    ASSERT_FALSE(m_debugDeb.empty()) << "no -dbgsym package beside " << m_deb;
    std::string root = MakeTempDir("deb");
    std::string debugRoot = MakeTempDir("ddeb");
    std::string error;
    ASSERT_TRUE(DebianPackage(m_deb).Extract(root, &error)) << error;
    ASSERT_TRUE(DebianPackage(m_debugDeb).Extract(debugRoot, &error)) << error;
    std::map<std::string, std::string> debugFields = DebianPackage(m_debugDeb).Fields(&error);
    EXPECT_EQ(debugFields["Package"], "quorilan-vpn-dbgsym");
    EXPECT_EQ(debugFields["Depends"], "quorilan-vpn (= " QVPN_PACKAGE_VERSION ")");

    // Every ELF file of the package is one of the programs.
    std::set<std::string> elves;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && ReadFile(entry.path())
                                               .rfind("\x7f"
                                                      "ELF",
                                                      0) == 0)
            elves.insert(fs::relative(entry.path(), root + "/usr"));
    std::set<std::string> programs;
    for (const auto& [path, built] : Programs())
        programs.insert(path);
    EXPECT_EQ(elves, programs);

    for (const auto& [path, built] : Programs()) {
        SCOPED_TRACE(path);
        std::string program = root + "/usr/" + path;
        CommandResult shipped = RunCommand({"file", "-b", program});
        ASSERT_EQ(shipped.exitCode, 0) << Describe(shipped);
        EXPECT_NE(shipped.output.find(", stripped"), std::string::npos) << shipped.output;
        std::string id = BuildId(shipped.output);
        ASSERT_FALSE(id.empty()) << shipped.output;
        // The very program this tree built, not a stale one.
        EXPECT_EQ(id, BuildId(RunCommand({"file", "-b", built}).output));
        EXPECT_NE(debugFields["Build-Ids"].find(id), std::string::npos) << debugFields["Build-Ids"];

        CommandResult debug = RunCommand({"file", "-b", DebugFile(debugRoot + "/usr", id)});
        ASSERT_EQ(debug.exitCode, 0) << Describe(debug);
        EXPECT_EQ(BuildId(debug.output), id) << debug.output;
        EXPECT_NE(debug.output.find("with debug_info"), std::string::npos) << debug.output;
        // The program names its debug file, so a debugger finds it by that name as well as by the id.
        CommandResult link = RunCommand({"readelf", "--string-dump=.gnu_debuglink", program});
        EXPECT_NE(link.output.find(id.substr(2) + ".debug"), std::string::npos) << Describe(link);
    }
}

} // namespace
} // namespace qvpn::test
