// VOK_Request against servers that trickle, stall or send far more than a server list: every request
// ends within its total time, and a head or body over its cap fails like any other failed request.
#include "client/directory/VOK_Request.h"

#include "tests/support/ScriptedServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <zlib.h>

namespace {

using qvpn::test::ScriptedServer;
using VOK::VOK_Network::RequestResult;
using VOK::VOK_Network::VOK_Request;

// kMaxHead and kMaxBody are read from VOK_Request itself, so every boundary case below follows the
// class's caps rather than fixed numbers.
const size_t kMaxHead = VOK_Request::kMaxHead;
const size_t kMaxBody = VOK_Request::kMaxBody;

// A head of exactly `size` bytes: status line, one long header, blank line.
std::string HeadOfSize(size_t size) {
    std::string head = "HTTP/1.0 200 OK\r\nX-Fill: ";
    // The fill is size minus the 25-byte prefix and the 4-byte "\r\n\r\n" terminator. For example,
    // size 100 gives 71 'f's, and 25 + 71 + 4 = 100. The size must be at least 29 for the unsigned
    // subtraction to hold.
    head.append(size - head.size() - 4, 'f');
    return head + "\r\n\r\n";
}

// `zeros` zero bytes deflated, fed a megabyte at a time so that a bomb costs no memory to make.
std::string Compress(size_t zeros, int windowBits) {
    const std::string chunk(1 << 20, '\0');
    z_stream z = {};
    // Level 1 keeps making a bomb cheap. Per zlib, windowBits 31 gives a gzip wrapper, 15 a zlib
    // wrapper and -15 raw deflate with no wrapper.
    deflateInit2(&z, 1, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out;
    char buffer[65536];
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        // Each pass feeds at most one megabyte from the same zero chunk, so memory grows only with
        // the compressed output.
        size_t now = zeros < chunk.size() ? zeros : chunk.size();
        zeros -= now;
        // Z_FINISH is chosen on the pass that takes the last bytes, and that also ends the outer
        // loop. With zeros of 0 the single pass feeds nothing and finishes an empty stream.
        flush = zeros ? Z_NO_FLUSH : Z_FINISH;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        z.avail_in = static_cast<uInt>(now);
        // A completely filled output buffer means deflate may hold more output, so it is called
        // again with the same flush until the buffer comes back with room.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// One scripted response and its expected outcome. The two lengths are checked only when accepted
// is true.
struct CapCase {
    const char* name;
    std::function<std::string()> response;
    bool accepted;
    size_t headLength; // when accepted
    size_t bodyLength;
};

class VOK_RequestCapTest : public testing::TestWithParam<CapCase> {};

TEST_P(VOK_RequestCapTest, RefusesWhatPassesACap) {
    // The response is built only when the case runs, so the multi-megabyte strings exist for one
    // case at a time.
    ScriptedServer server({{GetParam().response()}});
    // head starts as "kept" so the failure branch can check that a refused response leaves the
    // caller's head untouched while content becomes "ERROR".
    CString body, head = "kept", content;
    bool ok = VOK_Request().Request(server.Url("serverlist.xml").c_str(), body, head, content);
    ASSERT_EQ(ok, GetParam().accepted);
    if (ok) {
        EXPECT_EQ(static_cast<size_t>(head.GetLength()), GetParam().headLength);
        EXPECT_EQ(static_cast<size_t>(content.GetLength()), GetParam().bodyLength);
    } else {
        EXPECT_EQ(content, "ERROR");
        EXPECT_EQ(head, "kept");
    }
}

// Accepted head lengths are worked out here. 19 is "HTTP/1.0 200 OK\r\n\r\n" (17 + 2). 43 is 17 +
// "Content-Encoding: gzip" (22) + 2 + 2. The gzip cases make the cap apply to the inflated size,
// not the few kilobytes on the wire. The endless header line never reaches a blank line.
INSTANTIATE_TEST_SUITE_P(
    Caps, VOK_RequestCapTest,
    testing::Values(
        CapCase{"head_at_the_cap", [] { return HeadOfSize(kMaxHead) + "ok"; }, true, kMaxHead, 2},
        CapCase{"head_over_the_cap", [] { return HeadOfSize(kMaxHead + 1) + "ok"; }, false, 0, 0},
        CapCase{"endless_head_line",
                [] { return "HTTP/1.0 200 OK\r\nX-Long: " + std::string(16 << 20, 'a'); }, false, 0, 0},
        CapCase{"body_at_the_cap", [] { return "HTTP/1.0 200 OK\r\n\r\n" + std::string(kMaxBody, 'b'); },
                true, 19, kMaxBody},
        CapCase{"body_over_the_cap",
                [] { return "HTTP/1.0 200 OK\r\n\r\n" + std::string(kMaxBody + 1, 'b'); }, false, 0, 0},
        CapCase{"gzip_inflating_to_the_cap",
                [] { return "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + Compress(kMaxBody, 31); },
                true, 43, kMaxBody},
        CapCase{
            "gzip_inflating_over_the_cap",
            [] { return "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + Compress(kMaxBody + 1, 31); },
            false, 0, 0},
        CapCase{
            "gzip_inflating_to_ten_times_the_cap",
            [] { return "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + Compress(10 * kMaxBody, 31); },
            false, 0, 0},
        CapCase{"deflate_inflating_over_the_cap",
                [] {
                    // A zlib-wrapped deflate stream (windowBits 15) under the deflate header.
                    return "HTTP/1.0 200 OK\r\nContent-Encoding: deflate\r\n\r\n" +
                           Compress(kMaxBody + 1, 15);
                },
                false, 0, 0},
        CapCase{"raw_deflate_inflating_over_the_cap",
                [] {
                    // Raw deflate (windowBits -15) under the same header, so the body cap is held
                    // for both forms that deflate responses arrive in.
                    return "HTTP/1.0 200 OK\r\nContent-Encoding: deflate\r\n\r\n" +
                           Compress(kMaxBody + 1, -15);
                },
                false, 0, 0}),
    [](const testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

// The server sends head followed by body, and the test checks that VOK_Request divides them at
// exactly that point.
struct SplitCase {
    const char* name;
    std::string head;
    std::string body;
};

class VOK_RequestHeadTest : public testing::TestWithParam<SplitCase> {};

// The head is read in blocks now: its end must be found wherever the blocks fall.
TEST_P(VOK_RequestHeadTest, SplitsWhereTheFirstLineWithoutTextEnds) {
    ScriptedServer server({{GetParam().head + GetParam().body}});
    RequestResult result;
    // Exchange with no data sends a request without a body and returns 0 on success. RequestResult
    // gives the head and body as buffers read by Data and Length.
    ASSERT_EQ(VOK_Request().Exchange(nullptr, 0, server.Url("x").c_str(), nullptr, result), 0);
    EXPECT_EQ(std::string(result.head.Data(), result.head.Length()), GetParam().head);
    EXPECT_EQ(std::string(result.body.Data(), result.body.Length()), GetParam().body);
}

// Each line is up to 28 bytes ("X-Header-1999: value 13993\r\n"), so 2000 of them make a head of
// tens of kilobytes spread over many read blocks.
std::string ManyHeaders(int count) {
    std::string head = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < count; ++i)
        head += "X-Header-" + std::to_string(i) + ": value " + std::to_string(i * 7) + "\r\n";
    return head + "\r\n";
}

// "carriage_returns_only_line" treats "\r\r\r\n" as the blank line, leaving the following
// "\r\n\r\n" in the body. "lone_line_feed_first" makes the very first line empty, so the head is
// just "\n". The bare-LF case puts the "\n\n" past a 9000-byte header.
INSTANTIATE_TEST_SUITE_P(
    Heads, VOK_RequestHeadTest,
    testing::Values(SplitCase{"many_headers", ManyHeaders(2000), "<list/>\r\n\r\n"},
                    SplitCase{"blank_line_across_blocks", HeadOfSize(8193), "body\n\nmore"},
                    SplitCase{"blank_line_starting_a_block", HeadOfSize(8191 + 2), "b"},
                    SplitCase{"carriage_returns_only_line", "HTTP/1.0 200 OK\r\n\r\r\r\n", "\r\n\r\nrest"},
                    SplitCase{"lone_line_feed_first", "\n", "HTTP/1.0 200 OK\r\n\r\n"},
                    SplitCase{"bare_lf_head_in_the_second_block",
                              "HTTP/1.0 200 OK\nX-Fill: " + std::string(9000, 'f') + "\n\n", "x"}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// The parameter is passed to the trickle script to say whether it trickles inside the head or
// inside the body.
class TrickleTest : public testing::TestWithParam<const char*> {};

// Never silent for the idle time, never done: only the total time ends it.
TEST_P(TrickleTest, EndsAtTheTotalTime) {
    qvpn::test::ServerProcess server;
    int port = qvpn::test::FreeLoopbackPort();
    // The port is taken free first and handed to the script, and Start waits until the script's
    // output says "listening".
    ASSERT_TRUE(server.Start(
        {"/usr/bin/python3", QVPN_TRICKLE_SERVER, std::to_string(port), GetParam(), "50"}, port,
        qvpn::test::ServerReady::OutputSays("listening"), "", qvpn::test::TestRoot() + "/trickle.log"))
        << server.Error();
    CString body, head, content;
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/serverlist.xml";
    // The idle time is 1000 ms and the total time 1500 ms. The trickle never stays silent for the
    // idle time, so only the total time can end the request.
    EXPECT_FALSE(VOK_Request(1000, 1000, 1500).Request(url.c_str(), body, head, content));
    EXPECT_EQ(content, "ERROR");
}

INSTANTIATE_TEST_SUITE_P(Trickles, TrickleTest, testing::Values("head", "body"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST(VOK_RequestLimits, PeerThatNeverReadsCannotHoldTheSend) {
    // It takes the connection and then neither reads nor closes while a large body is sent.
    ScriptedServer server({{"", 60000, false}});
    // 64 MiB is far more than the socket buffers hold, so the send blocks on the peer that never
    // reads. Only the 1500 ms total time can end it, and Exchange reports that as 1.
    std::string big(64 << 20, 'a');
    RequestResult result;
    EXPECT_EQ(
        VOK_Request(1000, 1000, 1500)
            .Exchange(big.data(), static_cast<int>(big.size()), server.Url("x").c_str(), nullptr, result),
        1);
}

} // namespace
