#include "tests/support/TestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace qvpn::test {
namespace {

std::string g_root;
int g_counter = 0;

class PerTestEnvironment : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        char pattern[] = "/tmp/qvpn-test-XXXXXX";
        char* made = mkdtemp(pattern);
        if (!made)
            std::abort();
        g_root = made;
        const char* folders[][2] = {{"HOME", ""},
                                    {"XDG_CONFIG_HOME", "/.config"},
                                    {"XDG_DATA_HOME", "/.local/share"},
                                    {"XDG_CACHE_HOME", "/.cache"},
                                    {"XDG_RUNTIME_DIR", "/run"}};
        for (auto& f : folders) {
            std::string path = g_root + f[1];
            std::filesystem::create_directories(path);
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
            setenv(f[0], path.c_str(), 1);
        }
    }
    void OnTestEnd(const testing::TestInfo&) override {
        if (!getenv("QVPN_KEEP_TEST_FILES")) {
            std::error_code ec;
            std::filesystem::remove_all(g_root, ec);
        }
    }
};

} // namespace

void InstallPerTestEnvironment() {
    testing::UnitTest::GetInstance()->listeners().Append(new PerTestEnvironment);
}

std::string TestRoot() {
    return g_root;
}

std::string MakeTempDir(const std::string& prefix) {
    std::string path = g_root + "/" + prefix + "-" + std::to_string(++g_counter);
    std::filesystem::create_directories(path);
    return path;
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out << content;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string HelperDir() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string exe(buf, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

} // namespace qvpn::test
