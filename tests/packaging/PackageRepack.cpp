/*
 * Makes an upgrade package from a built one without rebuilding the project. It raw-extracts the
 * .deb, rewrites the control file's Version, the package-version stamp and the md5sums, then
 * builds the tree again with root ownership. Each step stops at its first failure and reports
 * through Fail, and the partly rewritten tree stays on disk.
 */
#include "tests/packaging/PackageRepack.h"

#include "tests/packaging/Commands.h"
#include "tests/packaging/FileListing.h"
#include "tests/support/TestFiles.h"

#include <ctime>
#include <filesystem>
#include <regex>

namespace qvpn::test {

namespace {

const char* kStamp = "usr/lib/quorilan-vpn/package-version";

// Stores the reason and returns false, so each check is a single return; error must not be null.
bool Fail(std::string* error, const std::string& reason) {
    *error = reason;
    return false;
}

} // namespace

bool RepackWithVersion(const std::string& deb, const std::string& version, const std::string& tree,
                       const std::string& output, std::string* error) {
    CommandResult unpack = RunCommand({"dpkg-deb", "--raw-extract", deb, tree});
    if (unpack.exitCode != 0)
        return Fail(error, "dpkg-deb --raw-extract: " + Describe(unpack));

    std::string controlPath = tree + "/DEBIAN/control";
    std::string control = ReadFile(controlPath);
    // ECMAScript's ^ matches only at the start of the text, so (^|\n) finds a Version line
    // anywhere; $1 keeps that newline when the field is replaced.
    std::regex field("(^|\n)Version: [^\n]*");
    if (!std::regex_search(control, field))
        return Fail(error, "no Version field in the control file:\n" + control);
    WriteFile(controlPath, std::regex_replace(control, field, "$1Version: " + version));

    std::string stamp = tree + "/" + kStamp;
    // Checked before writing, so a package that lacks the stamp fails instead of gaining a new
    // file.
    if (!std::filesystem::is_regular_file(stamp))
        return Fail(error, std::string("the package holds no ") + kStamp);
    WriteFile(stamp, version + "\n");
    // Whole seconds, as the archive keeps them, so the installed file lists the same as this one.
    SetFileTime(stamp, time(nullptr));

    // dpkg --verify compares the installed files with these: every line is made again from the tree.
    std::string sumsPath = tree + "/DEBIAN/md5sums";
    if (std::filesystem::exists(sumsPath)) {
        std::string sums;
        for (const std::string& line : Lines(ReadFile(sumsPath))) {
            // A line is a checksum, two spaces, then a path relative to the tree; paths may hold
            // single spaces ("Quorilan VPN"), so only the first double space splits the line.
            size_t gap = line.find("  ");
            if (gap == std::string::npos)
                return Fail(error, "a malformed md5sums line: " + line);
            std::string path = line.substr(gap + 2);
            // Every listed file is summed again, not only the stamp; an empty sum counts as a file
            // the package lacks.
            std::string md5 = Md5Of(tree + "/" + path);
            if (md5.empty())
                return Fail(error, "md5sums names a file the package lacks: " + path);
            sums += md5 + "  " + path + "\n";
        }
        WriteFile(sumsPath, sums);
    }

    // --root-owner-group gives every entry root ownership, whoever owns the unpacked tree.
    CommandResult build = RunCommand({"dpkg-deb", "--root-owner-group", "--build", tree, output});
    if (build.exitCode != 0)
        return Fail(error, "dpkg-deb --build: " + Describe(build));
    return true;
}

} // namespace qvpn::test
