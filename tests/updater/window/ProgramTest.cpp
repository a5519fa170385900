// The real Quorilan_Update program, offscreen, against a real nginx: it replaces itself with a
// signed copy, starts the signed client module and closes by itself; Del.TMP goes at its next start.
#include "platform/services/CodeSignature.h"
#include "tests/support/TestEnv.h"
#include "tests/updater/engine/UpdateServers.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace qvpn::test;

constexpr long long kNew = 1264914000;

bool ReadDemoKey(CCodeSignature::Key* key) {
    std::ifstream in(QVPN_DEMO_KEY);
    std::string line, hex;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#')
            hex += line;
    }
    std::vector<CCodeSignature::Key> keys;
    if (!CCodeSignature::ParseKeys(hex, &keys) || keys.size() != 1)
        return false;
    *key = keys[0];
    return true;
}

class ProgramTest : public testing::Test {
protected:
    void SetUp() override {
        if (!ReadDemoKey(&m_key))
            GTEST_FAIL() << "no demo key at " << QVPN_DEMO_KEY;
        CCodeSignature::Key pub;
        CCodeSignature::PublicKeyOf(m_key, &pub);
        if (std::string(QVPN_TRUSTED_KEYS).find(CCodeSignature::ToHex(pub)) == std::string::npos)
            GTEST_SKIP() << "this build does not trust the demo key (QVPN_PUBLISHER_KEYS)";
        m_work = MakeTempDir("work");
        m_root = MakeTempDir("www");
        std::filesystem::copy_file(QVPN_UPDATER_PROGRAM, m_work + "/Quorilan_Update");
    }
    void Sign(const std::string& path) {
        std::string error;
        ASSERT_TRUE(CCodeSignature::SignFile(path, m_key, &error)) << error;
    }
    // Runs the program in the working folder; its exit status, or -1 when it did not end in time.
    int Run(const std::vector<std::string>& args = {}) {
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(m_work.c_str()) != 0)
                _exit(126);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            std::vector<char*> argv = {const_cast<char*>("./Quorilan_Update")};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        for (int i = 0; i < 600; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    CCodeSignature::Key m_key;
    std::string m_work;
    std::string m_root;
};

TEST_F(ProgramTest, UpdatesItselfStartsTheClientAndClosesByItself) {
    std::string original = ReadFile(m_work + "/Quorilan_Update");
    std::filesystem::copy_file(QVPN_UPDATER_PROGRAM, m_root + "/Quorilan_Update");
    Sign(m_root + "/Quorilan_Update");
    WriteFile(m_root + "/client", "#!/bin/sh\necho started > client.mark\nexit 0\n");
    Sign(m_root + "/client");
    for (const char* f : {"Quorilan_Update", "client"})
        SetFileTime(m_root + "/" + f, kNew);
    WriteFileAt(m_root + "/Ver.txt", "Quorilan_Update|Quorilan_Update|S\nclient|client|E\n", kNew);
    NginxServer server;
    std::string error;
    ASSERT_TRUE(server.Start(m_root, &error)) << error;
    WriteFile(
        m_work + "/Dawnrig_Update.ini",
        "[SERVER]\nRemote Address=127.0.0.1\nProtocol=HTTP\nRemote Port=" + std::to_string(server.Port()) +
            "\nRemote Version File=Ver.txt\n[LOCAL]\nLocal Version File=Ver.txt\n");
    int status = Run();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(ReadFile(m_work + "/Quorilan_Update"), ReadFile(m_root + "/Quorilan_Update"));
    EXPECT_EQ(ReadFile(m_work + "/Del.TMP"), original);
    for (int i = 0; i < 100 && !std::filesystem::exists(m_work + "/client.mark"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(std::filesystem::exists(m_work + "/client.mark"));
    std::string log = ReadFile(m_work + "/Quorilan_Update.log");
    EXPECT_NE(log.find("|\tLaunchModule : _ExecuteApp(client) OK\n"), std::string::npos) << log;
    EXPECT_NE(ReadFile(m_work + "/NetDownLoader.log").find("InternetOpen() OK..."), std::string::npos);

    // The next start, with an INI file named on its command line that is missing.
    status = Run({"other.ini"});
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_FALSE(std::filesystem::exists(m_work + "/Del.TMP"));
    EXPECT_NE(ReadFile(m_work + "/Quorilan_Update.log").find("ERROR : "), std::string::npos);
    EXPECT_NE(ReadFile(m_work + "/Quorilan_Update.log").find("-other.ini \n"), std::string::npos);
}

} // namespace
