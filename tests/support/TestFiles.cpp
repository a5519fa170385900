/*
 * Keeps the current test root in a file-level string that TestRoot makes on first use and
 * SetTestRoot replaces. One counter, not reset between roots, numbers the folders MakeTempDir
 * makes, so their names stay unique. The rest are small file helpers; writing and setting times
 * throw on failure.
 */
#include "tests/support/TestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <utime.h>

namespace qvpn::test {
namespace {

std::string g_root;
int g_counter = 0;

} // namespace

std::string TestRoot() {
    if (g_root.empty()) {
        char pattern[] = "/tmp/qvpn-test-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("cannot make a temporary folder");
        g_root = pattern;
    }
    return g_root;
}

void SetTestRoot(const std::string& root) {
    g_root = root;
}

std::string MakeTempDir(const std::string& prefix) {
    // For example, the first call with prefix "docs" gives <root>/docs-1, and the next call with
    // any prefix ends in -2.
    std::string path = TestRoot() + "/" + prefix + "-" + std::to_string(++g_counter);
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
    // /proc/self/exe is the running executable. Its folder is everything before the last slash, or
    // "." when the link cannot be read.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string exe(buf, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

void SetFileTime(const std::string& path, long long seconds) {
    struct utimbuf times = {static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    if (utime(path.c_str(), &times) != 0)
        throw std::runtime_error("cannot set the time of " + path);
}

void WriteFileAt(const std::string& path, const std::string& content, long long seconds) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, content);
    SetFileTime(path, seconds);
}

} // namespace qvpn::test
