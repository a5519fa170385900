/*
 * Tests of the test helpers, each run under the per-test environment that TestMain installs. They
 * cover the HOME and XDG folders and their removal, and ChildProcess with its folder, environment,
 * input, exit status, kill and file size limit. They also cover the inotify waits, and
 * ServerProcess with a real Python HTTP server and four ways a server can fail to come up.
 */
#include "tests/support/ChildProcess.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Waiting.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using namespace qvpn::test;

TEST(TestEnvironment, EveryTestHasItsOwnHomeAndXdgFolders) {
    std::string root = TestRoot();
    // mkdtemp replaces the pattern's suffix with random characters, so only the fixed prefix can
    // be checked.
    ASSERT_EQ(root.rfind("/tmp/qvpn-test-", 0), 0u);
    EXPECT_EQ(std::string(getenv("HOME")), root);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        std::string value = getenv(name);
        EXPECT_EQ(value.rfind(root + "/", 0), 0u) << name;
        struct stat st;
        ASSERT_EQ(stat(value.c_str(), &st), 0) << name;
        // Only the permission bits are compared: 0700 is what owner_all gives in
        // EnterTestEnvironment.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << name;
    }
}

TEST(TestEnvironment, TheEndOfATestRemovesWhatItLeftAndTheNextStartsElsewhere) {
    // The variable is saved and unset so that LeaveTestEnvironment really removes the folder. It
    // is restored afterwards so that the listener's own cleanup at the end of this test still
    // honours it.
    std::string keep = getenv("QVPN_KEEP_TEST_FILES") ? getenv("QVPN_KEEP_TEST_FILES") : "";
    unsetenv("QVPN_KEEP_TEST_FILES");
    std::string first = TestRoot();
    WriteFile(MakeTempDir("left") + "/behind", "x");
    // Does by hand what the listener does between tests: the first root must be gone, and a new
    // one with HOME set to it must take its place.
    LeaveTestEnvironment();
    EnterTestEnvironment();
    if (!keep.empty())
        setenv("QVPN_KEEP_TEST_FILES", keep.c_str(), 1);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_NE(TestRoot(), first);
    EXPECT_EQ(std::string(getenv("HOME")), TestRoot());
}

TEST(ChildProcessTest, RunsInItsFolderWithItsEnvironmentAndInput) {
    std::string folder = MakeTempDir("child");
    ChildProcess child;
    ChildOptions options;
    options.workDir = folder;
    options.env = {{"QVPN_PROBE", "probe value"}};
    options.input = "from stdin\n";
    options.outputPath = folder + "/out.txt";
    // The shell prints its working folder, then the variable, then what it reads from stdin, and
    // exits with 3 so that a real exit status can be told apart from a failure to start.
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "pwd; echo \"$QVPN_PROBE\"; cat; exit 3"}, options));
    ASSERT_TRUE(child.Wait(10000));
    ASSERT_TRUE(WIFEXITED(child.Status()));
    EXPECT_EQ(WEXITSTATUS(child.Status()), 3);
    EXPECT_EQ(ReadFile(folder + "/out.txt"), folder + "\nprobe value\nfrom stdin\n");
    // The variable was given to the child only, so the test process must not have it.
    EXPECT_EQ(getenv("QVPN_PROBE"), nullptr) << "the child's environment stays the child's";
}

TEST(ChildProcessTest, ReportsAProgramThatCannotStartAndKillsOneThatDoesNotEnd) {
    ChildProcess missing;
    EXPECT_FALSE(missing.Start({"/nonexistent/program"}));
    // Expects the system's message for a missing file to be part of the reported error.
    EXPECT_NE(missing.Error().find("No such file"), std::string::npos) << missing.Error();
    ChildProcess reader;
    ChildOptions options;
    options.input = "x";
    // The shell reads its one line of input and then runs for ever, so Wait(100) must time out and
    // only Kill can end it.
    ASSERT_TRUE(reader.Start({"/bin/sh", "-c", "read line; exec cat /dev/zero > /dev/null"}, options));
    EXPECT_FALSE(reader.Wait(100)); // it never ends by itself
    EXPECT_TRUE(reader.Running());
    reader.Kill();
    ASSERT_TRUE(WIFSIGNALED(reader.Status()));
    EXPECT_EQ(WTERMSIG(reader.Status()), SIGKILL);
    EXPECT_FALSE(reader.Running());
}

TEST(ChildProcessTest, FileSizeLimitStopsItsWrites) {
    std::string folder = MakeTempDir("limit");
    ChildProcess child;
    ChildOptions options;
    options.workDir = folder;
    options.fileSizeLimit = 1000;
    ASSERT_TRUE(
        child.Start({"/bin/sh", "-c", "trap '' XFSZ; head -c 5000 /dev/zero > big; echo $? > rc"}, options));
    ASSERT_TRUE(child.Wait(10000));
    EXPECT_EQ(std::filesystem::file_size(folder + "/big"), 1000u);
    EXPECT_NE(ReadFile(folder + "/rc"), "0\n");
}

TEST(WaitingTest, SeesTextThatArrivesLaterAndGivesUpWhenTheWriterEnds) {
    std::string folder = MakeTempDir("wait");
    std::string path = folder + "/sub/log.txt";
    ChildProcess writer;
    ChildOptions options;
    options.workDir = folder;
    options.input = "go\n";
    // Makes the folder and the file only after it has read its input, then writes in two steps.
    ASSERT_TRUE(writer.Start(
        {"/bin/sh", "-c", "read x; mkdir sub; echo first > sub/log.txt; echo second >> sub/log.txt"},
        options));
    // The file's folder does not exist when the wait starts, so this checks that the wait follows
    // a folder made below the one it watches.
    EXPECT_TRUE(WaitForText(path, "second", 10000, writer.Pid()));
    ASSERT_TRUE(writer.Wait(10000));
    ChildProcess quitter;
    ASSERT_TRUE(quitter.Start({"/bin/true"}));
    // With a 60-second timeout, this test would take a minute unless the pidfd ends the wait when
    // /bin/true exits.
    EXPECT_FALSE(WaitForFile(folder + "/never", 60000, quitter.Pid())) << "gives up when the process ends";
    ASSERT_TRUE(quitter.Wait(10000));
}

TEST(ServerProcessTest, StartsARealServerAndStopsIt) {
    int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    // Checked before the server starts, so the later true result can only come from the server.
    EXPECT_FALSE(PortAccepts(port));
    std::string docs = MakeTempDir("docs");
    WriteFile(docs + "/hello.txt", "hi");
    ServerProcess server;
    // -u keeps Python's output unbuffered, so the readiness line reaches the log as soon as it is
    // printed.
    ASSERT_TRUE(server.Start(
        {"/usr/bin/python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", std::to_string(port)}, port,
        ServerReady::OutputSays("Serving HTTP"), docs, docs + "/server.log"))
        << server.Error();
    EXPECT_TRUE(server.Running());
    EXPECT_TRUE(PortAccepts(port));
    server.Stop();
    EXPECT_FALSE(server.Running());
    // Stop must wait for the process to end, because the port is checked right after it.
    EXPECT_FALSE(PortAccepts(port));
}

struct NeverReadyCase {
    const char* name;
    std::vector<std::string> argv;
    const char* error;
};

class ServerNeverReady : public testing::TestWithParam<NeverReadyCase> {};

// Each case must fail with its own message and leave no child running. The 1000 ms timeout bounds
// the silent case.
TEST_P(ServerNeverReady, IsReportedAndNotLeftRunning) {
    int port = FreeLoopbackPort();
    std::string log = MakeTempDir("server") + "/server.log";
    ServerProcess server;
    EXPECT_FALSE(server.Start(GetParam().argv, port, ServerReady::OutputSays("ready"), "", log, 1000));
    EXPECT_NE(server.Error().find(GetParam().error), std::string::npos) << server.Error();
    EXPECT_FALSE(server.Running());
}

// The case name becomes the test name suffix, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Servers, ServerNeverReady,
    testing::Values(NeverReadyCase{"exits", {"/bin/false"}, "exited before it listened"},
                    // Stays silent on purpose: the wait must end at its deadline.
                    NeverReadyCase{"silent", {"/bin/sleep", "30"}, "did not get ready in time"},
                    NeverReadyCase{"says_ready_without_listening",
                                   {"/bin/sh", "-c", "echo ready; exec tail -f /dev/null"},
                                   "does not listen on port"},
                    NeverReadyCase{"missing_program", {"/nonexistent/server"}, "cannot start"}),
    [](const testing::TestParamInfo<NeverReadyCase>& info) { return std::string(info.param.name); });

} // namespace
