#pragma once
// What a set of installed files looks like on disk, to show that nothing wrote to them, or that they
// are exactly what a package holds.
#include <map>
#include <string>
#include <vector>

namespace qvpn::test {

// Path -> "<kind> <mode> <uid>:<gid>" and, for a file, " <size> <mtime ns> <sha256>" (a link: its
// target). A folder's size and time are left out: the package manager never sets them.
using FileListing = std::map<std::string, std::string>;

// The entries of `paths`, each read at `root` + path, so a package's unpacked tree lists under the
// paths it installs to. A path that cannot be read is listed as "missing".
FileListing ListFiles(const std::vector<std::string>& paths, const std::string& root = "");
// `folder` and everything below it, links not followed; relative to `root` when it is given.
std::vector<std::string> WalkTree(const std::string& folder, const std::string& root = "");
// The lines in which two listings differ, "-" for `before`, "+" for `after`; empty when equal.
std::string Difference(const FileListing& before, const FileListing& after);

// The hex digest of a file's bytes; empty when it cannot be read.
std::string Sha256Of(const std::string& path);
std::string Md5Of(const std::string& path);

} // namespace qvpn::test
