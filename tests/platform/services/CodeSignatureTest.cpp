// Signature blocks: only an intact file signed by a trusted key passes.
#include "platform/services/CodeSignature.h"
#include "platform/base/Path.h"
#include "tests/support/TestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using qvpn::test::MakeTempDir;
using qvpn::test::ReadFile;
using qvpn::test::WriteFile;

// Two key pairs are made; Verify trusts both public keys with m_public second, so a pass shows the
// whole trusted list is searched.
class CodeSignatureTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CCodeSignature::GenerateKey(&m_private, &m_public));
        ASSERT_TRUE(CCodeSignature::GenerateKey(&m_otherPrivate, &m_otherPublic));
        m_dir = MakeTempDir("sig");
    }
    // Writes the content and signs it in place with m_private. A signing failure is reported, but
    // the path is still returned.
    std::string Signed(const std::string& name, const std::string& content) {
        std::string path = m_dir + "/" + name;
        WriteFile(path, content);
        std::string error;
        EXPECT_TRUE(CCodeSignature::SignFile(path, m_private, &error)) << error;
        return path;
    }
    DWORD Verify(const std::string& path) const {
        return CCodeSignature({m_otherPublic, m_public}).Verify(qvpn::SystemPath(path));
    }
    CCodeSignature::Key m_private, m_public, m_otherPrivate, m_otherPublic;
    std::string m_dir;
};

TEST_F(CodeSignatureTest, IntactSignedFilePasses) {
    // The literal is split because "\x7FE..." would read the E as another hex digit. Together the
    // two parts are 17 bytes.
    std::string path = Signed("a.so", "\x7F"
                                      "ELF module bytes");
    EXPECT_EQ(Verify(path), 0u);
    // Signing appends exactly kBlockSize bytes and leaves the content unchanged: 17 bytes become
    // 17 + kBlockSize.
    EXPECT_EQ(std::filesystem::file_size(path), 17 + CCodeSignature::kBlockSize);
    EXPECT_EQ(ReadFile(path).substr(0, 17), "\x7F"
                                            "ELF module bytes");
    // An empty file and a large one are signed the same way.
    EXPECT_EQ(Verify(Signed("empty", "")), 0u);
    // 3 MiB plus 17 bytes, a length that is not a round multiple.
    EXPECT_EQ(Verify(Signed("large", std::string(3 * 1024 * 1024 + 17, 'q'))), 0u);
}

struct Tamper {
    const char* name;
    long offset; // from the end when negative
    DWORD expected;
};

class CodeSignatureTamper : public CodeSignatureTest, public testing::WithParamInterface<Tamper> {};

TEST_P(CodeSignatureTamper, AlteredFileFails) {
    std::string path = Signed("m.so", std::string(1000, 'm'));
    std::string bytes = ReadFile(path);
    // A negative offset counts from the end: a file of N bytes with offset -97 gives index N - 97.
    long at = GetParam().offset < 0 ? static_cast<long>(bytes.size()) + GetParam().offset : GetParam().offset;
    // XOR with 0x01 flips the lowest bit, so the byte always changes.
    bytes[static_cast<size_t>(at)] ^= 0x01;
    WriteFile(path, bytes);
    EXPECT_EQ(Verify(path), GetParam().expected);
}

// Each case flips one bit and expects a specific code. A broken magic makes the file look
// unsigned, and a changed key id matches no trusted key. Every other change fails the digest.
INSTANTIATE_TEST_SUITE_P(
    Bytes, CodeSignatureTamper,
    testing::Values(Tamper{"content", 10, TRUST_E_BAD_DIGEST},
                    Tamper{"lastContentByte", -97, TRUST_E_BAD_DIGEST},
                    Tamper{"magic", -96, TRUST_E_NOSIGNATURE}, Tamper{"version", -88, TRUST_E_BAD_DIGEST},
                    Tamper{"keyId", -84, CERT_E_UNTRUSTEDROOT}, Tamper{"length", -76, TRUST_E_BAD_DIGEST},
                    Tamper{"signature", -40, TRUST_E_BAD_DIGEST}, Tamper{"reserved", -1, TRUST_E_BAD_DIGEST}),
    [](const testing::TestParamInfo<Tamper>& info) { return info.param.name; });

TEST_F(CodeSignatureTest, UnsignedUntrustedAndAppendedFilesFail) {
    std::string plain = m_dir + "/plain";
    WriteFile(plain, std::string(500, 'p'));
    EXPECT_EQ(Verify(plain), TRUST_E_NOSIGNATURE);
    // A missing path and a folder both give the same code as any unreadable subject.
    EXPECT_EQ(Verify(m_dir + "/missing"), TRUST_E_SUBJECT_FORM_UNKNOWN);
    EXPECT_EQ(Verify(m_dir), TRUST_E_SUBJECT_FORM_UNKNOWN);
    std::string path = Signed("s", "signed content");
    EXPECT_EQ(CCodeSignature({m_otherPublic}).Verify(qvpn::SystemPath(path)), CERT_E_UNTRUSTEDROOT);
    // A default-constructed checker trusts no key.
    EXPECT_EQ(CCodeSignature().Verify(qvpn::SystemPath(path)), CERT_E_UNTRUSTEDROOT);
    // Bytes added after the block: the block is no longer the end of the file.
    WriteFile(path, ReadFile(path) + "tail");
    // Only a failure is required; which code is returned is not fixed.
    EXPECT_NE(Verify(path), 0u);
    // A signed file followed by another copy of a valid block of a different file.
    std::string a = ReadFile(Signed("a", "content a"));
    std::string b = ReadFile(Signed("b", "content b"));
    // Content a followed by b's block: the block is valid for b and signed by a trusted key, so
    // the digest is what fails.
    WriteFile(m_dir + "/mixed", "content a" + b.substr(b.size() - CCodeSignature::kBlockSize));
    EXPECT_EQ(Verify(m_dir + "/mixed"), TRUST_E_BAD_DIGEST);
}

TEST_F(CodeSignatureTest, SigningAgainReplacesTheBlock) {
    std::string path = Signed("r", "module");
    std::string error;
    ASSERT_TRUE(CCodeSignature::SignFile(path, m_otherPrivate, &error)) << error;
    // The size is 6 + kBlockSize, not 6 + 2 × kBlockSize, so the old block was replaced. Only the
    // new key verifies.
    EXPECT_EQ(std::filesystem::file_size(path), 6 + CCodeSignature::kBlockSize);
    EXPECT_EQ(CCodeSignature({m_otherPublic}).Verify(qvpn::SystemPath(path)), 0u);
    EXPECT_EQ(CCodeSignature({m_public}).Verify(qvpn::SystemPath(path)), CERT_E_UNTRUSTEDROOT);
}

TEST_F(CodeSignatureTest, KeyListsParse) {
    std::vector<CCodeSignature::Key> keys;
    std::string a = CCodeSignature::ToHex(m_public);
    std::string b = CCodeSignature::ToHex(m_otherPublic);
    // ';', ',' and newline separators are accepted, as is a trailing separator. The keys come out
    // in input order.
    ASSERT_TRUE(CCodeSignature::ParseKeys(a + "; " + b + ",\n", &keys));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], m_public);
    EXPECT_EQ(keys[1], m_otherPublic);
    // Hex with one character missing or one extra is rejected.
    EXPECT_FALSE(CCodeSignature::ParseKeys(a.substr(1), &keys));
    EXPECT_FALSE(CCodeSignature::ParseKeys(a + "x", &keys));
}

TEST_F(CodeSignatureTest, ToolMakesKeysSignsAndVerifies) {
    std::string key = m_dir + "/publisher.key";
    std::string tool = QVPN_SIGN_TOOL;
    std::string pubFile = m_dir + "/pub";
    // keygen writes the private key to the file and the public hex to stdout. The file must be
    // mode 0600, and a second keygen on the same path must fail.
    ASSERT_EQ(system((tool + " keygen " + key + " > " + pubFile).c_str()), 0);
    EXPECT_EQ(std::filesystem::status(key).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_NE(system((tool + " keygen " + key + " > /dev/null 2>&1").c_str()), 0); // never overwrites a key
    std::string pub = ReadFile(pubFile);
    // Trailing newlines are stripped so the key can go on a command line and be parsed.
    pub.erase(pub.find_last_not_of("\n") + 1);
    std::string module = m_dir + "/module";
    WriteFile(module, "#!/bin/sh\nexit 0\n");
    EXPECT_NE(system((tool + " verify " + pub + " " + module + " > /dev/null").c_str()), 0);
    ASSERT_EQ(system((tool + " sign " + key + " " + module).c_str()), 0);
    EXPECT_EQ(system((tool + " verify " + pub + " " + module + " > /dev/null").c_str()), 0);
    std::vector<CCodeSignature::Key> keys;
    ASSERT_TRUE(CCodeSignature::ParseKeys(pub, &keys));
    // The tool's public key also works through the library.
    EXPECT_EQ(CCodeSignature(keys).Verify(qvpn::SystemPath(module)), 0u);
}

} // namespace
