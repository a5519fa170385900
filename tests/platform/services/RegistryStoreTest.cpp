/*
 * Tests the file-backed registry through the Reg* calls. It covers where the store file lives and
 * its mode, the serializer's round trip, recovery when the file cannot be parsed, writers in
 * several forked processes at once, value-size queries, and key lookup. The tests share one key
 * path, and the helpers to create it, read a value as raw bytes and list a directory.
 */
#include "platform/services/RegistryStore.h"
#include "platform/base/LastError.h"
#include "platform/services/Registry.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using qvpn::RegistryData;
using qvpn::RegistryStore;

// Every test uses this key. Lookups ignore ASCII case, as OpenFindsKeysCreatedBelowIt shows.
const char kKey[] = "SOFTWARE\\Quorilan VPN";

// EXPECT is used because ASSERT cannot appear in a function that returns a value. On failure the
// caller gets a null key.
HKEY CreateKey() {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    return key;
}

// Returns the stored bytes, terminator included, because size comes back as the stored length. For
// example, "p0v0" stored with 5 bytes reads as "p0v0\0". Any failure, including a value over 256
// bytes, gives "<missing>".
std::string ReadValue(HKEY key, const char* name) {
    char buffer[256] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) != 0)
        return "<missing>";
    return std::string(buffer, size);
}

// Names starting with '.' are skipped, which drops "." and "..". A directory that cannot be opened
// gives an empty list.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Writing a value makes the store file exist. The 4 bytes are "1.2" and its terminator. The
// directory loop then checks that a write leaves only the store and its lock file.
TEST(RegistryStore, LivesInTheConfigFolderWithMode0600AndNoTempFilesLeft) {
    HKEY key = CreateKey();
    ASSERT_EQ(RegSetValueExA(key, "Ver", 0, REG_SZ, reinterpret_cast<const BYTE*>("1.2"), 4), 0);
    RegCloseKey(key);
    std::string path = RegistryStore::DefaultPath();
    EXPECT_EQ(path, std::string(getenv("XDG_CONFIG_HOME")) + "/quorilan-vpn/registry");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const std::string& name : FilesIn(std::string(getenv("XDG_CONFIG_HOME")) + "/quorilan-vpn"))
        EXPECT_TRUE(name == "registry" || name == "registry.lock") << name;
}

// The data holds an embedded NUL, a name with non-ASCII bytes, a newline and '=', and binary data.
// Reading back through "VER" and "software\\other" shows the parsed maps still match names without
// regard to case.
TEST(RegistryStore, FormatRoundTripsAnyBytes) {
    RegistryData data;
    data.keys[kKey]["Ver"] = {REG_SZ, std::string("1.0\0", 4)};
    data.keys[kKey][std::string("\xc7\xd1 \n=", 5)] = {REG_BINARY, std::string("\0\xff\n ", 4)};
    data.keys["SOFTWARE\\Other"]["n"] = {REG_DWORD, std::string("\1\0\0\0", 4)};
    RegistryData back;
    ASSERT_TRUE(RegistryStore::Parse(RegistryStore::Serialize(data), back));
    ASSERT_EQ(back.keys.size(), 2u);
    EXPECT_EQ(back.keys[kKey]["VER"].data, std::string("1.0\0", 4)); // names ignore ASCII case
    EXPECT_EQ(back.keys[kKey][std::string("\xc7\xd1 \n=", 5)].type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(back.keys["software\\other"]["N"].data, std::string("\1\0\0\0", 4));
}

// Each parameter is store-file content that loading must reject.
class RegistryStoreDamageTest : public testing::TestWithParam<std::string> {};

TEST_P(RegistryStoreDamageTest, DamagedFileIsMovedAsideAndTheStoreStartsEmpty) {
    std::string path = RegistryStore::DefaultPath();
    std::string dir = path.substr(0, path.rfind('/'));
    // The directory may not exist before the first write. mkdir's failure when it already exists
    // does not matter.
    mkdir(dir.c_str(), 0700);
    qvpn::test::WriteFile(path, GetParam());
    testing::internal::CaptureStderr();
    HKEY key = nullptr;
    // Opening a key that the damaged file might have held returns 2, showing the store loaded
    // empty.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key), 2);
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("damaged"), std::string::npos) << message;
    EXPECT_NE(message.find(path), std::string::npos) << message;
    std::string aside;
    // The moved-aside name has an unpredictable suffix, so it is found by its prefix.
    for (const std::string& name : FilesIn(dir))
        if (name.rfind("registry.damaged-", 0) == 0)
            aside = dir + "/" + name;
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(qvpn::test::ReadFile(aside), GetParam()); // kept, never destroyed
    // After recovery the store takes writes again. "2" with its terminator reads back as 2 bytes.
    key = CreateKey();
    EXPECT_EQ(RegSetValueExA(key, "Ver", 0, REG_SZ, reinterpret_cast<const BYTE*>("2"), 2), 0);
    EXPECT_EQ(ReadValue(key, "Ver"), std::string("2\0", 2));
    RegCloseKey(key);
}

INSTANTIATE_TEST_SUITE_P(Damage, RegistryStoreDamageTest,
                         testing::Values(std::string(""), std::string("garbage\n"),
                                         std::string("quorilan-registry 1\nkey 5"),
                                         std::string("quorilan-registry 1\nkey 41\nvalue 1 41 4\nend 1\n"),
                                         std::string("quorilan-registry 1\nkey 41\nvalue 1 41 41\nend 2\n"),
                                         std::string("quorilan-registry 1\nvalue 1 41 41\nend 1\n"),
                                         std::string("quorilan-registry 1\nkey 41\nvalue 1 41 41\n")));

// Four children each write 25 distinctly named values, such as "p2v17", so any update lost to a
// concurrent write shows up as a missing value. The parent creates the key first so every child
// can open it.
TEST(RegistryStore, TwoProcessesWritingAtOnceLoseNothing) {
    RegCloseKey(CreateKey());
    const int kProcesses = 4, kValues = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // Children leave through _exit, so the forked copy of the test framework's state never
        // runs its exit handlers. Code 1 means the open failed and 2 means a write failed.
        if (pid == 0) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key) != 0)
                _exit(1);
            for (int v = 0; v < kValues; ++v) {
                std::string name = "p" + std::to_string(p) + "v" + std::to_string(v);
                if (RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                                   static_cast<DWORD>(name.size() + 1)) != 0)
                    _exit(2);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key), 0);
    // All 100 names must read back, each followed by its terminator.
    for (int p = 0; p < kProcesses; ++p)
        for (int v = 0; v < kValues; ++v) {
            std::string name = "p" + std::to_string(p) + "v" + std::to_string(v);
            EXPECT_EQ(ReadValue(key, name.c_str()), name + std::string(1, '\0'));
        }
    RegCloseKey(key);
}

TEST(RegistryStore, QueryReportsSizeAndShortBuffers) {
    HKEY key = CreateKey();
    ASSERT_EQ(RegSetValueExA(key, "UserID", 0, REG_SZ, reinterpret_cast<const BYTE*>("abcdef"), 7), 0);
    DWORD type = 0, size = 0;
    // A null buffer asks only for the type and size. 7 is "abcdef" plus its terminator.
    EXPECT_EQ(RegQueryValueExA(key, "UserID", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, 7u);
    char small[3];
    size = sizeof small;
    // A 3-byte buffer fails with 234 but still reports the full 7 bytes needed.
    EXPECT_EQ(RegQueryValueExA(key, "UserID", nullptr, &type, reinterpret_cast<LPBYTE>(small), &size), 234);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(RegQueryValueExA(key, "Nothing", nullptr, &type, nullptr, &size), 2);
    // Deleting through the lower-case name removes the value stored under "UserID".
    EXPECT_EQ(RegDeleteValueA(key, "userid"), 0);
    EXPECT_EQ(RegQueryValueExA(key, "UserID", nullptr, &type, nullptr, &size), 2);
    EXPECT_EQ(RegCloseKey(key), 0);
    // Closing the predefined root key also succeeds.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), 0);
}

TEST(RegistryStore, OpenFindsKeysCreatedBelowIt) {
    HKEY deep = nullptr;
    // Creating the deeper key makes its parents exist too, so the parent then opens under
    // different letter case.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Quorilan VPN\\Sub", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &deep, nullptr),
              0);
    RegCloseKey(deep);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\quorilan vpn", 0, KEY_ALL_ACCESS, &key), 0);
    RegCloseKey(key);
    // A partial component of a real key's name is not itself a key.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Quorilan", 0, KEY_ALL_ACCESS, &key), 2);
}

} // namespace
