// A key file that is no longer the user's own secret: refused, said once on standard error with the
// file named, and replaced by a fresh one on the next protect.
#include "platform/services/DataProtection.h"
#include "platform/services/FileKeyStore.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qvpn::DataProtection;
using qvpn::FileKeyStore;
using qvpn::SecretKeyStore;

// The keyring is always unavailable, so DataProtection falls back to the file store.
class AbsentStore : public SecretKeyStore {
public:
    Result Load(std::string&) override { return Result::Unavailable; }
    bool Save(const std::string&) override { return false; }
};

// Counts overlapping matches, since each search starts one past the last hit: "aaa" with "aa"
// gives 2.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

struct RefusedCase {
    const char* name;
    // Turns the good key file at `path` into a bad one; `elsewhere` is a private file it may use.
    std::function<void(const std::string& path, const std::string& elsewhere)> spoil;
    const char* reason;
    // Whether the next Protect can put a fresh key at the path; a folder cannot be replaced.
    bool replaceable;
};

class RefusedKeyTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedKeyTest, IsNamedOnceAndReplacedOnTheNextProtect) {
    AbsentStore keyring;
    std::string dir = qvpn::test::MakeTempDir("data");
    std::string path = dir + "/protection.key";
    FileKeyStore file(path);
    DataProtection protection(keyring, file);
    std::string old, plain;
    ASSERT_TRUE(protection.Protect("old password", old));
    std::string elsewhere = dir + "/elsewhere.key";
    // The first Protect made the key at `path`. Moving it aside keeps its bytes for later
    // comparison, and spoil may move it back or link to it.
    ASSERT_EQ(rename(path.c_str(), elsewhere.c_str()), 0);
    std::string elsewhereKey = qvpn::test::ReadFile(elsewhere);
    GetParam().spoil(path, elsewhere);

    // The capture spans two failed Unprotect calls and one Protect; the message must appear once
    // in all of it, naming the path and the case's reason.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(protection.Unprotect(old, plain));
    EXPECT_FALSE(protection.Unprotect(old, plain));
    std::string fresh;
    bool protectedAgain = protection.Protect("new password", fresh);
    std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(Count(said, "Quorilan VPN: the key file " + path + " is not used: "), 1u) << said;
    EXPECT_NE(said.find(GetParam().reason), std::string::npos) << said;
    EXPECT_NE(said.find("type it once more"), std::string::npos) << said;
    ASSERT_EQ(protectedAgain, GetParam().replaceable);
    // A link's target is never touched.
    EXPECT_EQ(qvpn::test::ReadFile(elsewhere), elsewhereKey);
    if (!GetParam().replaceable)
        return;
    ASSERT_TRUE(protection.Unprotect(fresh, plain));
    EXPECT_EQ(plain, "new password");
    // The old blob was sealed with the refused key, so the fresh key cannot open it.
    EXPECT_FALSE(protection.Unprotect(old, plain)); // lost with the refused key
    struct stat st;
    // lstat does not follow a link: the path must now be a regular file of mode 0600, holding a
    // key other than the old one.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(qvpn::test::ReadFile(path), elsewhereKey);
}

INSTANTIATE_TEST_SUITE_P(
    Spoiled, RefusedKeyTest,
    testing::Values(RefusedCase{"readable_by_all",
                                [](const std::string& path, const std::string& elsewhere) {
                                    ASSERT_EQ(rename(elsewhere.c_str(), path.c_str()), 0);
                                    chmod(path.c_str(), 0644);
                                    ASSERT_EQ(link(path.c_str(), elsewhere.c_str()), 0);
                                },
                                "its mode 0644 lets others at it", true},
                    RefusedCase{"readable_by_the_group",
                                [](const std::string& path, const std::string& elsewhere) {
                                    ASSERT_EQ(rename(elsewhere.c_str(), path.c_str()), 0);
                                    chmod(path.c_str(), 0640);
                                    ASSERT_EQ(link(path.c_str(), elsewhere.c_str()), 0);
                                },
                                "its mode 0640 lets others at it", true},
                    RefusedCase{"link_to_a_private_key",
                                [](const std::string& path, const std::string& elsewhere) {
                                    // The link points to a private 0600 key and is still refused.
                                    ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
                                },
                                "it is a symbolic link", true},
                    RefusedCase{"dangling_link",
                                [](const std::string& path, const std::string&) {
                                    ASSERT_EQ(symlink("/nonexistent/key", path.c_str()), 0);
                                },
                                "it is a symbolic link", true},
                    RefusedCase{"fifo",
                                [](const std::string& path, const std::string&) {
                                    // A FIFO at the path is refused as not a regular file, and can
                                    // still be replaced.
                                    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
                                },
                                "it is not a regular file", true},
                    RefusedCase{"folder",
                                [](const std::string& path, const std::string&) {
                                    // A folder cannot be replaced by a key file, so the Protect
                                    // after it fails.
                                    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
                                },
                                "it is not a regular file", false}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// With a good key file, protecting and unprotecting write nothing to standard error.
TEST(RefusedKey, AGoodKeyFileSaysNothing) {
    AbsentStore keyring;
    FileKeyStore file(qvpn::test::MakeTempDir("data") + "/protection.key");
    DataProtection protection(keyring, file);
    testing::internal::CaptureStderr();
    std::string blob, plain;
    ASSERT_TRUE(protection.Protect("x", blob));
    ASSERT_TRUE(protection.Unprotect(blob, plain));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
