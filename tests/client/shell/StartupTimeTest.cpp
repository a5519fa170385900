// A slow or hostile service never keeps a person from the window: the start blocks on the network by
// design, but every request it makes gives up in time. Each deadline below is the requirement.
#include "tests/client/shell/StartupProgram.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestFiles.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

using namespace qvpn::test;

// Starts the client against `url` and answers how long its window took; -1 when it missed `limitMs`.
long long MillisecondsToWindow(const std::string& url, int limitMs) {
    StoreVer("1.0.0");
    StartupProgram program(url);
    std::string events = MakeTempDir("events") + "/events";
    ChildProcess client;
    auto start = std::chrono::steady_clock::now();
    if (!program.Start(client, events))
        return -1;
    if (!StartupProgram::WaitForWindow(events, client, limitMs)) {
        ADD_FAILURE() << "no window within " << limitMs << " ms\n" << ReadFile(events + ".out");
        return -1;
    }
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(program.HandedOver());
    return std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
}

TEST(StartupTime, AServiceThatAcceptsAndNeverAnswers) {
    ScriptedServer server({{"", 120000}});
    long long ms = MillisecondsToWindow(server.Url(), 40000);
    RecordProperty("window_ms", static_cast<int>(ms));
    EXPECT_GE(server.Connections(), 1);
}

TEST(StartupTime, AServiceThatTricklesForEver) {
    // A status line and a header that never ends, a byte every 3 s: never silent for long, never done.
    ScriptedServer server({{"HTTP/1.0 200 OK\r\nX-Slow: ", 0, true, 3000}});
    long long ms = MillisecondsToWindow(server.Url(), 60000);
    RecordProperty("window_ms", static_cast<int>(ms));
    EXPECT_GE(server.Connections(), 1);
}

} // namespace
