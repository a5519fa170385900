// The protection key in a real Secret Service: a gnome-keyring-daemon on a private session bus that
// the test starts for itself.

#include "platform/services/DataProtection.h"
#include "platform/services/FileKeyStore.h"
#include "platform/services/SecretServiceKeyStore.h"
#include "tests/platform/services/AbsentKeyStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using qvpn::DataProtection;
using qvpn::FileKeyStore;
using qvpn::SecretKeyStore;
using qvpn::SecretServiceKeyStore;
using qvpn::test::AbsentKeyStore;
using qvpn::test::ChildOptions;

// A private session bus that starts gnome-keyring-daemon (unlocked with a test password) on the first
// call to the Secret Service, as a desktop does: the call itself waits for the keyring to answer.
class KeyringTest : public testing::Test {
protected:
    void SetUp() override {
        using namespace qvpn::test;
        m_dir = MakeTempDir("keyring");
        std::string socket = m_dir + "/bus";
        WriteFile(m_dir + "/keyring.sh",
                  "#!/bin/sh\nprintf %s test-login-password | exec gnome-keyring-daemon "
                  "--foreground --components=secrets --unlock\n");
        std::string services = MakeTempDir("services");
        WriteFile(services + "/org.freedesktop.secrets.service",
                  "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sh " + m_dir + "/keyring.sh\n");
        WriteFile(m_dir + "/bus.conf",
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>session</type><listen>unix:path=" +
                      socket + "</listen><servicedir>" + services +
                      "</servicedir><auth>EXTERNAL</auth>"
                      "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        ChildOptions options;
        options.outputPath = m_dir + "/bus.log";
        // dbus-daemon prints its address once it accepts connections.
        ASSERT_TRUE(m_bus.Start(
            {"dbus-daemon", "--config-file=" + m_dir + "/bus.conf", "--nofork", "--print-address"}, options))
            << m_bus.Error() << " (tools/setup.sh installs dbus and gnome-keyring)";
        ASSERT_TRUE(WaitForText(m_dir + "/bus.log", "unix:path=", 10000, m_bus.Pid()))
            << ReadFile(m_dir + "/bus.log");
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
        SecretServiceKeyStore probe(20000);
        std::string key;
        ASSERT_NE(probe.Load(key), SecretKeyStore::Result::Unavailable) << ReadFile(m_dir + "/bus.log");
    }

    void TearDown() override {
        m_bus.Stop();
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    std::string m_dir;
    qvpn::test::ChildProcess m_bus;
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
    AbsentKeyStore absent;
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
