#pragma once
// Per-test home folders and small helpers shared by the tests.

#include <string>

namespace qvpn::test {

// Registers a listener that gives every test its own HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME and XDG_RUNTIME_DIR under a fresh temporary folder, removed afterwards.
void InstallPerTestEnvironment();

// The current test's temporary root (the HOME folder).
std::string TestRoot();

// A new empty folder below the test root.
std::string MakeTempDir(const std::string& prefix = "dir");

// Writes `content` to `path` (replacing it); throws on failure.
void WriteFile(const std::string& path, const std::string& content);
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The folder that holds the test executables' helper programs.
std::string HelperDir();

} // namespace qvpn::test
