/*
 * Gives each test a fresh temporary root through a gtest event listener. At test start it makes
 * the folder, makes it the root for TestFiles, and points HOME and four XDG variables at
 * owner-only folders inside it. At test end it removes the root unless QVPN_KEEP_TEST_FILES is
 * set.
 */
#include "tests/support/TestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace qvpn::test {
namespace {

class PerTestEnvironment : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { EnterTestEnvironment(); }
    void OnTestEnd(const testing::TestInfo&) override { LeaveTestEnvironment(); }
};

} // namespace

void EnterTestEnvironment() {
    char pattern[] = "/tmp/qvpn-test-XXXXXX";
    char* made = mkdtemp(pattern);
    // Without a folder no test can be isolated, so the process stops at once.
    if (!made)
        std::abort();
    SetTestRoot(made);
    const char* folders[][2] = {{"HOME", ""},
                                {"XDG_CONFIG_HOME", "/.config"},
                                {"XDG_DATA_HOME", "/.local/share"},
                                {"XDG_CACHE_HOME", "/.cache"},
                                {"XDG_RUNTIME_DIR", "/run"}};
    for (auto& f : folders) {
        std::string path = std::string(made) + f[1];
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        setenv(f[0], path.c_str(), 1);
    }
}

void LeaveTestEnvironment() {
    if (!getenv("QVPN_KEEP_TEST_FILES")) {
        std::error_code ec;
        std::filesystem::remove_all(TestRoot(), ec);
    }
}

void InstallPerTestEnvironment() {
    testing::UnitTest::GetInstance()->listeners().Append(new PerTestEnvironment);
}

} // namespace qvpn::test
