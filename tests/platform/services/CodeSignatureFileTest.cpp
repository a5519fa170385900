// Signatures of files that are not what they seem: pipes and folders are refused at once, by the
// check and by the signing tool, and a check through a descriptor holds for the bytes open there.
#include "platform/base/Path.h"
#include "platform/services/CodeSignature.h"
#include "tests/support/TestEnv.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qvpn::test::MakeTempDir;
using qvpn::test::ReadFile;
using qvpn::test::WriteFile;

class CodeSignatureFileTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CCodeSignature::GenerateKey(&m_private, &m_public));
        m_dir = MakeTempDir("sig");
        ASSERT_EQ(mkfifo((m_dir + "/pipe").c_str(), 0644), 0);
    }
    // Runs the signing tool; its exit status and what it printed.
    int Tool(const std::string& args, std::string* output) {
        std::string command = std::string(QVPN_SIGN_TOOL) + " " + args + " 2>&1";
        FILE* p = popen(command.c_str(), "r");
        char buffer[512];
        while (p && fgets(buffer, sizeof buffer, p))
            *output += buffer;
        int status = p ? pclose(p) : -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    CCodeSignature::Key m_private, m_public;
    std::string m_dir;
};

TEST_F(CodeSignatureFileTest, PipesAndFoldersAreRefusedWithoutWaiting) {
    CCodeSignature signature({m_public});
    EXPECT_EQ(signature.Verify(qvpn::SystemPath(m_dir + "/pipe")), TRUST_E_SUBJECT_FORM_UNKNOWN);
    EXPECT_EQ(signature.Verify(qvpn::SystemPath(m_dir)), TRUST_E_SUBJECT_FORM_UNKNOWN);
    std::string error;
    EXPECT_FALSE(CCodeSignature::SignFile(m_dir + "/pipe", m_private, &error));

    std::string output;
    EXPECT_EQ(Tool("verify " + CCodeSignature::ToHex(m_public) + " " + m_dir + "/pipe", &output), 1);
    EXPECT_NE(output.find("NOT trusted (0x800B0003)"), std::string::npos) << output;
    WriteFile(m_dir + "/key", CCodeSignature::ToHex(m_private) + "\n");
    output.clear();
    EXPECT_EQ(Tool("sign " + m_dir + "/key " + m_dir + "/pipe", &output), 1);
}

TEST_F(CodeSignatureFileTest, CheckThroughADescriptorHoldsForTheBytesOpen) {
    std::string path = m_dir + "/module";
    WriteFile(path, "#!/bin/sh\nexit 0\n");
    std::string error;
    ASSERT_TRUE(CCodeSignature::SignFile(path, m_private, &error)) << error;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Someone swaps the file after it was opened: the name fails, the open file still passes.
    WriteFile(m_dir + "/swap", "#!/bin/sh\nrm -rf ~\n");
    std::filesystem::rename(m_dir + "/swap", path);
    CCodeSignature signature({m_public});
    EXPECT_EQ(signature.VerifyHandle(fd), 0u);
    EXPECT_EQ(signature.Verify(qvpn::SystemPath(path)), TRUST_E_NOSIGNATURE);
    close(fd);
    EXPECT_EQ(signature.VerifyHandle(-1), TRUST_E_SUBJECT_FORM_UNKNOWN);
    EXPECT_TRUE(signature.Trusts(m_public));
    EXPECT_FALSE(CCodeSignature().Trusts(m_public));
}

} // namespace
