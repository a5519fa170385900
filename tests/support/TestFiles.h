#pragma once
// Files and folders of a test (or a benchmark), without a test framework.

#include <string>

namespace qvpn::test {

// The current test's temporary root (the HOME folder); made on first use outside a test.
std::string TestRoot();
// Sets the root that MakeTempDir makes its folders in.
void SetTestRoot(const std::string& root);

// A new empty folder below the test root.
std::string MakeTempDir(const std::string& prefix = "dir");

// Writes `content` to `path` (replacing it); throws on failure.
void WriteFile(const std::string& path, const std::string& content);
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The folder that holds the test executables' helper programs.
std::string HelperDir();

// Sets a file's modification time (seconds since 1970, UTC).
void SetFileTime(const std::string& path, long long seconds);
// Writes `content` (making the folders on the way) and sets the file's modification time.
void WriteFileAt(const std::string& path, const std::string& content, long long seconds);

} // namespace qvpn::test
