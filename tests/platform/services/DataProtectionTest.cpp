/*
 * Sealing data with a key kept by a key store, with a file store behind a keyring that is always
 * unavailable. The tests check the blob's layout and the key file's mode, and that one key serves
 * repeated calls. Blobs sealed under another key, damaged, truncated or random are rejected. The
 * user-data helpers fall back to the data folder without a session bus, and a bus that never
 * answers gives Unavailable within seconds.
 */
#include "platform/services/DataProtection.h"
#include "platform/services/FileKeyStore.h"
#include "platform/services/SecretServiceKeyStore.h"
#include "tests/platform/services/AbsentKeyStore.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using qvpn::DataProtection;
using qvpn::FileKeyStore;
using qvpn::SecretKeyStore;

using AbsentStore = qvpn::test::AbsentKeyStore;

TEST(DataProtection, FileKeyRoundTripsAndIsKeptPrivate) {
    AbsentStore keyring;
    std::string keyPath = qvpn::test::MakeTempDir("data") + "/quorilan-vpn/protection.key";
    FileKeyStore file(keyPath);
    DataProtection protection(keyring, file);
    // 12 bytes with an embedded NUL and non-ASCII bytes; the length is passed explicitly because
    // the string would otherwise stop at the NUL.
    std::string plain = std::string("pass\0word \xc7\xd1", 12);
    std::string blob;
    ASSERT_TRUE(protection.Protect(plain, blob));
    EXPECT_EQ(blob.substr(0, 5), std::string("QVDP\x01"));
    // A 5-byte header, 12 more bytes, the sealed bytes (same length as the plain text), then 16
    // bytes: 5 + 12 + 12 + 16 = 45.
    EXPECT_EQ(blob.size(), 5 + 12 + plain.size() + 16);
    EXPECT_EQ(blob.find("pass"), std::string::npos);
    std::string back;
    ASSERT_TRUE(protection.Unprotect(blob, back));
    EXPECT_EQ(back, plain);

    struct stat st;
    ASSERT_EQ(stat(keyPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string key = qvpn::test::ReadFile(keyPath);
    // 64 characters for 256 bits, two per byte.
    EXPECT_EQ(key.size(), 64u); // a random 256-bit key, never the data
    std::string again;
    ASSERT_TRUE(protection.Protect(plain, again));
    EXPECT_NE(again, blob); // a fresh nonce each time
    // A second Protect reuses the stored key instead of making a new one.
    EXPECT_EQ(qvpn::test::ReadFile(keyPath), key);
}

TEST(DataProtection, RefusesForeignDamagedAndRandomBlobs) {
    AbsentStore keyring;
    FileKeyStore mine(qvpn::test::MakeTempDir("mine") + "/k");
    FileKeyStore theirs(qvpn::test::MakeTempDir("theirs") + "/k");
    std::string blob, foreign, plain;
    ASSERT_TRUE(DataProtection(keyring, mine).Protect("secret", blob));
    ASSERT_TRUE(DataProtection(keyring, theirs).Protect("secret", foreign));
    DataProtection protection(keyring, mine);
    EXPECT_FALSE(protection.Unprotect(foreign, plain));
    // Truncations: empty, inside the header, in the body, and one byte short.
    for (size_t cut : {size_t(0), size_t(4), size_t(20), blob.size() - 1})
        EXPECT_FALSE(protection.Unprotect(blob.substr(0, cut), plain)) << cut;
    // Single-bit flips at the version byte (index 4 of "QVDP\x01"), at index 6, at index 20, and
    // at the last byte.
    for (size_t at : {size_t(4), size_t(6), size_t(20), blob.size() - 1}) {
        std::string altered = blob;
        altered[at] = static_cast<char>(altered[at] ^ 1);
        EXPECT_FALSE(protection.Unprotect(altered, plain)) << at;
    }
    // A fixed seed keeps the noise reproducible; lengths range from 0 to 79.
    srand(7);
    for (int i = 0; i < 50; ++i) {
        std::string noise(static_cast<size_t>(rand() % 80), '\0');
        for (char& c : noise)
            c = static_cast<char>(rand());
        EXPECT_FALSE(protection.Unprotect(noise, plain));
    }
    EXPECT_FALSE(protection.Unprotect("c2VjcmV0", plain)); // an older plain Base64 value
    EXPECT_TRUE(protection.Unprotect(blob, plain));
    EXPECT_EQ(plain, "secret");
}

TEST(DataProtection, KeyFileOthersCanReadIsNotUsed) {
    AbsentStore keyring;
    std::string keyPath = qvpn::test::MakeTempDir("data") + "/k";
    FileKeyStore file(keyPath);
    std::string blob, plain;
    ASSERT_TRUE(DataProtection(keyring, file).Protect("x", blob));
    // Mode 0644 makes the store refuse a key it wrote itself.
    chmod(keyPath.c_str(), 0644);
    EXPECT_FALSE(DataProtection(keyring, file).Unprotect(blob, plain));
}

TEST(DataProtection, UserDataWithoutASessionBusUsesTheDataFolder) {
    // The bus address points at a path with nothing behind it, so the helpers must use the file
    // key under XDG_DATA_HOME.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + qvpn::test::TestRoot() + "/no-bus").c_str(), 1);
    std::string blob, plain;
    ASSERT_TRUE(qvpn::ProtectUserData("hunter2", blob));
    EXPECT_TRUE(qvpn::UnprotectUserData(blob, plain));
    EXPECT_EQ(plain, "hunter2");
    struct stat st;
    std::string keyPath = std::string(getenv("XDG_DATA_HOME")) + "/quorilan-vpn/protection.key";
    ASSERT_EQ(stat(keyPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(FileKeyStore::DefaultPath(), keyPath);
}

TEST(DataProtection, SilentSessionBusTimesOutInsteadOfHanging) {
    // A socket that accepts and never says a word, like a hung bus.
    std::string path = qvpn::test::TestRoot() + "/silent-bus";
    // The socket is bound and listening, but nothing accepts or answers on it.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(fd, 8), 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
    qvpn::SecretServiceKeyStore keyring(500);
    std::string key;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(keyring.Load(key), SecretKeyStore::Result::Unavailable);
    // Load must return Unavailable well within 5 seconds, rather than waiting on the silent
    // socket.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    close(fd);
}

} // namespace
