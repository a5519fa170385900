#include "tests/support/ServerProcess.h"
#include "tests/support/TestEnv.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace qvpn::test;

TEST(TestEnvironment, EveryTestHasItsOwnHomeAndXdgFolders) {
    std::string root = TestRoot();
    ASSERT_EQ(root.rfind("/tmp/qvpn-test-", 0), 0u);
    EXPECT_EQ(std::string(getenv("HOME")), root);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        std::string value = getenv(name);
        EXPECT_EQ(value.rfind(root + "/", 0), 0u) << name;
        struct stat st;
        EXPECT_EQ(stat(value.c_str(), &st), 0) << name;
    }
    WriteFile(root + "/left-behind", "x");
}

TEST(TestEnvironment, NothingOfTheLastTestRemains) {
    struct stat st;
    EXPECT_NE(stat((TestRoot() + "/left-behind").c_str(), &st), 0);
}

TEST(ServerProcessTest, StartsARealServerAndStopsIt) {
    int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    EXPECT_FALSE(PortAccepts(port));
    std::string docs = MakeTempDir("docs");
    WriteFile(docs + "/hello.txt", "hi");
    ServerProcess server;
    ASSERT_TRUE(server.Start(
        {"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", std::to_string(port)}, port, docs))
        << server.Error();
    EXPECT_TRUE(server.Running());
    EXPECT_TRUE(PortAccepts(port));
    server.Stop();
    EXPECT_FALSE(server.Running());
    EXPECT_FALSE(PortAccepts(port));
}

TEST(ServerProcessTest, ReportsAServerThatNeverListens) {
    int port = FreeLoopbackPort();
    ServerProcess quits;
    EXPECT_FALSE(quits.Start({"/bin/false"}, port, "", "", 2000));
    EXPECT_NE(quits.Error().find("exited"), std::string::npos);
    ServerProcess silent;
    EXPECT_FALSE(silent.Start({"/bin/sleep", "30"}, port, "", "", 300));
    EXPECT_NE(silent.Error().find("did not listen"), std::string::npos);
    EXPECT_FALSE(silent.Running()) << "a server that never listened is not left running";
}

} // namespace
