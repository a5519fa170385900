// The real client program at start, against a scripted service on loopback: the version check on
// the wire, when it hands over to the updater (and what it stores first), when it opens its window,
// and the second copy that stays silent.
#include "tests/client/shell/StartupProgram.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestFiles.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

using namespace qvpn::test;

// The timeout for each wait on the program.
constexpr int kStartMs = 20000;
// The exact bytes of the version check, body included. Content-Length 17 is the length of
// "cs/update/ver.php".
constexpr char kRequestHead[] =
    "POST /update/Update_Ver.txt HTTP/1.0\r\n"
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
    "application/msword, application/vnd.ms-powerpoint, */*\r\n"
    "Accept-Language: en-us\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "User-Agent: Mozilla/4.0\r\n"
    "Content-Length: 17\r\n"
    "Host: 127.0.0.1\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\n"
    "\r\n"
    "cs/update/ver.php";

// The registry state before the start: no key, a key without Ver, or Ver set to "1.0.0".
enum class Stored { NoKey, KeyWithoutVer, Ver };

struct VersionCase {
    const char* name;
    Stored stored;
    std::string reply;
    bool handOver;
    std::string verAfter; // "Ver" once the start is over
};

// gtest prints a case by its name alone.
void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Ok(const std::string& content) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + content;
}

class StartupVersionTest : public testing::TestWithParam<VersionCase> {};

TEST_P(StartupVersionTest, HandsOverExactlyWhenANewVersionIsAnnounced) {
    const VersionCase& c = GetParam();
    // NoKey leaves the registry untouched, and KeyWithoutVer creates only the key.
    if (c.stored != Stored::NoKey)
        StoreVer(c.stored == Stored::Ver ? "1.0.0" : nullptr);
    // The server answers with this case's reply.
    ScriptedServer server({{c.reply}});
    StartupProgram program(server.Url());
    std::string events = MakeTempDir("events") + "/events";
    ChildProcess client;
    ASSERT_TRUE(program.Start(client, events)) << client.Error();

    if (c.handOver) {
        ASSERT_TRUE(program.WaitForHandOver(kStartMs)) << ReadFile(events + ".out");
        ASSERT_TRUE(client.Wait(kStartMs));
        // The copy exited by itself rather than being stopped.
        EXPECT_TRUE(WIFEXITED(client.Status())) << client.Status(); // it ended by itself
        // Stored before the updater started; the updater ran in the client's working folder, bare.
        EXPECT_EQ(program.VerAtHandOver(), c.verAfter);
        EXPECT_EQ(program.HandOverFolder(), program.WorkFolder());
        // The script wrote "$#", so "0" means it was started with no arguments.
        EXPECT_EQ(program.HandOverArguments(), "0");
        // A copy that hands over never opens its window.
        EXPECT_EQ(ReadFile(events).find("window\t"), std::string::npos);
        EXPECT_EQ(server.Requests().size(), 1u);
    } else {
        ASSERT_TRUE(StartupProgram::WaitForWindow(events, client, kStartMs)) << ReadFile(events + ".out");
        // Stopped here because a copy with a window keeps running.
        client.Stop();
        EXPECT_FALSE(program.HandedOver());
    }
    EXPECT_TRUE(StartupProgram::Boxes(events).empty()) << ReadFile(events);
    bool exists = false;
    EXPECT_EQ(StoredVer(&exists), c.verAfter);
    // Ver exists afterwards when it was set before, or when the hand-over stored the announced
    // text.
    EXPECT_EQ(exists, c.stored == Stored::Ver || c.handOver);
    // The window may ask for its server list after the version check.
    ASSERT_FALSE(server.Requests().empty());
    EXPECT_EQ(server.Requests()[0], kRequestHead);
}

// 1023 nines, the announced text used by TooLongToKeep.
const std::string kLong(1023, '9');

INSTANTIATE_TEST_SUITE_P(
    Startup, StartupVersionTest,
    testing::Values(VersionCase{"Equal", Stored::Ver, Ok("1.0.0"), false, "1.0.0"},
                    VersionCase{"Different", Stored::Ver, Ok("1.0.1"), true, "1.0.1"},
                    VersionCase{"TrailingCrLf", Stored::Ver, Ok("1.0.0\r\n"), true, "1.0.0\r\n"},
                    VersionCase{"Http10", Stored::Ver, "HTTP/1.0 200 OK\r\n\r\n2.0", true, "2.0"},
                    VersionCase{"NotFound", Stored::Ver, "HTTP/1.1 404 Not Found\r\n\r\n2.0", false, "1.0.0"},
                    VersionCase{"OkInAHeaderLine", Stored::Ver,
                                "HTTP/1.1 302 Found\r\nX-Upstream: 200 OK\r\n\r\n2.0", true, "2.0"},
                    VersionCase{"BareLfHead", Stored::Ver, "HTTP/1.0 200 OK\nServer: x\n\n2.0", true, "2.0"},
                    VersionCase{"HeadOnly", Stored::Ver, "HTTP/1.0 200 OK\r\n", true, ""},
                    VersionCase{"NoKey", Stored::NoKey, Ok("1.0.0"), true, "1.0.0"},
                    VersionCase{"NoKeyEmptyContent", Stored::NoKey, Ok(""), false, ""},
                    VersionCase{"NoVerEmptyContent", Stored::KeyWithoutVer, Ok(""), false, ""},
                    VersionCase{"KoreanBytes", Stored::Ver, Ok("\xb9\xf6\xc0\xfc 2"), true,
                                "\xb9\xf6\xc0\xfc 2"},
                    // A text "Ver" could not hold would hand over at every start, for ever.
                    VersionCase{"TooLongToKeep", Stored::Ver, Ok(kLong), false, "1.0.0"}),
    [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

TEST(Startup, TheStartAfterAHandOverOpensTheWindow) {
    ScriptedServer server({{Ok("3.1\r\n")}});
    StartupProgram program(server.Url());
    std::string folder = MakeTempDir("events");
    ChildProcess first;
    ASSERT_TRUE(program.Start(first, folder + "/first"));
    ASSERT_TRUE(program.WaitForHandOver(kStartMs));
    ASSERT_TRUE(first.Wait(kStartMs));
    ChildProcess second;
    // Ver now equals the announced "3.1\r\n", so the second start opens the window.
    ASSERT_TRUE(program.Start(second, folder + "/second"));
    EXPECT_TRUE(StartupProgram::WaitForWindow(folder + "/second", second, kStartMs))
        << ReadFile(folder + "/second.out");
    EXPECT_EQ(StoredVer(), "3.1\r\n");
    std::vector<std::string> requests = server.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0], kRequestHead);
    EXPECT_EQ(requests[1], kRequestHead);
}

// Settings that cannot be kept do not stop the hand-over; the next start simply asks again.
TEST(Startup, HandsOverEvenWhenTheVersionCannotBeStored) {
    ScriptedServer server({{Ok("2.0")}});
    StartupProgram program(server.Url());
    std::string folder = MakeTempDir("events");
    // A plain file stands where the config folder's parent would be, so the registry cannot be
    // created beneath it.
    WriteFile(folder + "/not-a-folder", "");
    ChildProcess client;
    ASSERT_TRUE(
        program.Start(client, folder + "/events", {{"XDG_CONFIG_HOME", folder + "/not-a-folder/config"}}));
    ASSERT_TRUE(program.WaitForHandOver(kStartMs)) << ReadFile(folder + "/events.out");
    ASSERT_TRUE(client.Wait(kStartMs));
    EXPECT_EQ(program.HandOverFolder(), program.WorkFolder());
    bool stored = true;
    StoredVer(&stored);
    // The hand-over happened even though Ver was never written.
    EXPECT_FALSE(stored);
}

TEST(Startup, AServiceUnderAPathIsAskedThere) {
    ScriptedServer server({{Ok("1.0.0")}});
    StoreVer("1.0.0");
    // The base URL carries a path, and the request line must start with it.
    StartupProgram program(server.Url("svc/cs"));
    std::string events = MakeTempDir("events") + "/events";
    ChildProcess client;
    ASSERT_TRUE(program.Start(client, events));
    ASSERT_TRUE(StartupProgram::WaitForWindow(events, client, kStartMs));
    ASSERT_FALSE(server.Requests().empty());
    EXPECT_EQ(server.Requests()[0].rfind("POST /svc/cs/update/Update_Ver.txt HTTP/1.0\r\n", 0), 0u)
        << server.Requests()[0];
}

TEST(Startup, ASecondCopySaysSoAndAsksNobody) {
    StoreVer("1.0.0");
    ScriptedServer server({{Ok("1.0.0")}});
    StartupProgram program(server.Url());
    std::string folder = MakeTempDir("events");
    ChildProcess first;
    ASSERT_TRUE(program.Start(first, folder + "/first"));
    ASSERT_TRUE(StartupProgram::WaitForWindow(folder + "/first", first, kStartMs));
    // The number of connections the server has had before the second copy starts.
    int asked = server.Connections();

    ChildProcess second;
    ASSERT_TRUE(program.Start(second, folder + "/second"));
    ASSERT_TRUE(second.Wait(kStartMs));
    EXPECT_TRUE(WIFEXITED(second.Status())) << second.Status();
    std::vector<std::string> boxes = StartupProgram::Boxes(folder + "/second");
    ASSERT_EQ(boxes.size(), 1u) << ReadFile(folder + "/second");
    EXPECT_EQ(boxes[0], "Quorilan VPN 클라이언트\t프로그램이 이미 실행되어 있습니다.\t0");
    EXPECT_EQ(ReadFile(folder + "/second").find("window\t"), std::string::npos);
    // The second copy made no connection at all.
    EXPECT_EQ(server.Connections(), asked);
    // The first copy keeps running after the second one leaves.
    EXPECT_TRUE(first.Running());
}

// Nothing listens: the connection is refused at once and the window follows at once; any box is the
// server list's own.
TEST(Startup, NoServiceAtAllOpensTheWindowAtOnce) {
    StoreVer("1.0.0");
    // The URL names a port that was just closed, so the connection is refused.
    StartupProgram program("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
    std::string events = MakeTempDir("events") + "/events";
    ChildProcess client;
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(program.Start(client, events));
    ASSERT_TRUE(StartupProgram::WaitForWindow(events, client, 10000)) << ReadFile(events + ".out");
    auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Records the time to the window in the test output as a property, without asserting a limit.
    RecordProperty("window_ms", static_cast<int>(took.count()));
    // Any box that appears must be the server list failure box.
    for (const std::string& box : StartupProgram::Boxes(events))
        EXPECT_EQ(
            box.rfind("Quorilan VPN 클라이언트\t서버 목록을 가져올수 없습니다! 재실행 해주시기 바랍니다\t",
                      0),
            0u)
            << box;
    EXPECT_FALSE(program.HandedOver());
    EXPECT_EQ(StoredVer(), "1.0.0");
}

} // namespace
