// The protection key in a real Secret Service: a gnome-keyring-daemon on a private session bus that
// the test starts for itself.

#include "platform/services/DataProtection.h"
#include "platform/services/FileKeyStore.h"
#include "platform/services/SecretServiceKeyStore.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using qvpn::DataProtection;
using qvpn::FileKeyStore;
using qvpn::SecretKeyStore;
using qvpn::SecretServiceKeyStore;

bool HaveProgram(const char* name) {
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// Starts `argv` with `stdinText` on its standard input and output to `log`; returns the pid.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& stdinText, const std::string& log) {
    int in[2];
    if (pipe(in) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    if (!stdinText.empty() && write(in[1], stdinText.data(), stdinText.size()) < 0)
        perror("write");
    close(in[1]);
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0)
        return;
    kill(-pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

class KeyringTest : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveProgram("dbus-daemon") || !HaveProgram("gnome-keyring-daemon"))
            GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
        m_dir = qvpn::test::MakeTempDir("keyring");
        std::string socket = m_dir + "/bus";
        qvpn::test::WriteFile(
            m_dir + "/bus.conf",
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:path=" +
                socket +
                "</listen><auth>EXTERNAL</auth>"
                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        m_bus = Spawn({"dbus-daemon", "--config-file=" + m_dir + "/bus.conf", "--nofork", "--print-address"},
                      "", m_dir + "/bus.log");
        ASSERT_GT(m_bus, 0);
        for (int i = 0; i < 250 && access(socket.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(access(socket.c_str(), F_OK), 0) << qvpn::test::ReadFile(m_dir + "/bus.log");
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
        // The daemon keeps its keyrings under this test's own XDG folders.
        m_keyring = Spawn({"gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock"},
                          "test-login-password", m_dir + "/keyring.log");
        ASSERT_GT(m_keyring, 0);
        SecretServiceKeyStore probe(2000);
        std::string key;
        SecretKeyStore::Result result = SecretKeyStore::Result::Unavailable;
        for (int i = 0; i < 50 && result == SecretKeyStore::Result::Unavailable; ++i) {
            result = probe.Load(key);
            if (result == SecretKeyStore::Result::Unavailable)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_NE(result, SecretKeyStore::Result::Unavailable)
            << qvpn::test::ReadFile(m_dir + "/keyring.log");
    }

    void TearDown() override {
        Stop(m_keyring);
        Stop(m_bus);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    std::string m_dir;
    pid_t m_bus = -1;
    pid_t m_keyring = -1;
};

TEST_F(KeyringTest, KeyIsKeptInTheKeyringNotInAFile) {
    std::string keyPath = m_dir + "/fallback/protection.key";
    SecretServiceKeyStore keyring;
    FileKeyStore file(keyPath);
    DataProtection protection(keyring, file);
    std::string blob, plain;
    ASSERT_TRUE(protection.Protect("pass word", blob));
    EXPECT_NE(access(keyPath.c_str(), F_OK), 0) << "the key went to the file although the keyring answered";
    std::string stored;
    ASSERT_EQ(keyring.Load(stored), SecretKeyStore::Result::Found);
    EXPECT_EQ(stored.size(), 64u);
    ASSERT_TRUE(protection.Unprotect(blob, plain));
    EXPECT_EQ(plain, "pass word");

    // The same key from a second store object, as in the next run of the client.
    SecretServiceKeyStore again;
    FileKeyStore otherFile(m_dir + "/other/protection.key");
    EXPECT_TRUE(DataProtection(again, otherFile).Unprotect(blob, plain));
}

TEST_F(KeyringTest, BlobsMadeWhileTheKeyringWasAwayStillOpen) {
    class Absent : public SecretKeyStore {
    public:
        Result Load(std::string&) override { return Result::Unavailable; }
        bool Save(const std::string&) override { return false; }
    } absent;
    FileKeyStore file(m_dir + "/data/protection.key");
    std::string blob, plain;
    ASSERT_TRUE(DataProtection(absent, file).Protect("offline", blob));
    SecretServiceKeyStore keyring;
    DataProtection protection(keyring, file);
    ASSERT_TRUE(protection.Unprotect(blob, plain));
    EXPECT_EQ(plain, "offline");
    std::string fresh;
    ASSERT_TRUE(protection.Protect("online", fresh));
    FileKeyStore noFile(m_dir + "/none/protection.key");
    EXPECT_TRUE(DataProtection(keyring, noFile).Unprotect(fresh, plain)); // made under the keyring's key
    EXPECT_FALSE(DataProtection(keyring, noFile).Unprotect(blob, plain));
}

} // namespace
