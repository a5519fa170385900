/*
 * Checks VOK_Request over plain HTTP: how SplitUrl cuts a URL, the exact bytes of the request it
 * writes, how it divides a response into head and body, how it decodes gzip and deflate bodies,
 * and how it fails. Scripted servers replay fixed bytes and record what the client sent, and an
 * nginx fixture checks the same paths against a real server. On success Request replaces its body
 * argument with the full request as sent, head with the response head and content with the decoded
 * body. On failure content becomes "ERROR" and the other two are left as they were. Exchange fills
 * a RequestResult instead and returns 0 on success.
 */
#include "client/directory/VOK_Request.h"

#include "tests/support/NginxServer.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <zlib.h>

namespace {

using qvpn::test::ScriptedServer;
using VOK::VOK_Network::RequestResult;
using VOK::VOK_Network::VOK_Request;

// The fixed header block every request carries after its request line. Expected and
// NoPathSendsSlash both splice it into the bytes they compare, so any change to the client's
// headers changes this string too.
const char kAccept[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
    "application/msword, application/vnd.ms-powerpoint, */*\r\n"
    "Accept-Language: en-us\r\nAccept-Encoding: gzip, deflate\r\nUser-Agent: Mozilla/4.0\r\n";

// The scheme, host, path and port that SplitUrl is expected to give for url.
struct SplitCase {
    std::string url, scheme, host, path;
    int port;
};

class SplitUrlTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitUrlTest, SplitsLikeTheClient) {
    CString scheme, host, path;
    int port = 0;
    // port starts at 0 so a case expecting 0 can only pass if SplitUrl writes it.
    VOK_Request::SplitUrl(GetParam().url.c_str(), scheme, host, path, port);
    EXPECT_EQ(scheme.Str(), GetParam().scheme);
    EXPECT_EQ(host.Str(), GetParam().host);
    EXPECT_EQ(path.Str(), GetParam().path);
    EXPECT_EQ(port, GetParam().port);
}

// Scheme and host come back upper-cased while the path keeps its case and query string. A missing
// scheme means HTTP, with ports 80 for HTTP and 443 for HTTPS by default. An explicit port is read
// from its leading digits, so ":12ab" gives 12 and ":" alone gives 0. The scheme is cut to 19
// characters, as in "AVERYVERYVERYLONGSC".
INSTANTIATE_TEST_SUITE_P(
    Urls, SplitUrlTest,
    testing::Values(SplitCase{"http://vpn.quorilan.co.kr/serverlist.xml", "HTTP", "VPN.QUORILAN.CO.KR",
                              "/serverlist.xml", 80},
                    SplitCase{"http://host:8080/Update/Ver.TXT", "HTTP", "HOST", "/Update/Ver.TXT", 8080},
                    SplitCase{"HTTP://Host", "HTTP", "HOST", "", 80},
                    SplitCase{"host.example/x", "HTTP", "HOST.EXAMPLE", "/x", 80},
                    SplitCase{"https://h/x", "HTTPS", "H", "/x", 443},
                    SplitCase{"HttpS://h:8443/x", "HTTPS", "H", "/x", 8443},
                    SplitCase{"http://h:/x", "HTTP", "H", "/x", 0},
                    SplitCase{"http://h:12ab/x", "HTTP", "H", "/x", 12},
                    SplitCase{"averyveryverylongschemename://h/", "AVERYVERYVERYLONGSC", "H", "/", 80},
                    SplitCase{"http://h/a?b=c&d", "HTTP", "H", "/a?b=c&d", 80}));

class VOK_RequestTest : public testing::Test {
protected:
    static std::string Expected(const std::string& method, const std::string& path, const std::string& host,
                                const std::string& body) {
        // The request line uses HTTP/1.0, and Content-Length appears only for a non-empty body,
        // before Host and Content-Type. For example, "cs/update/ver.php" is 17 bytes and gives
        // "Content-Length: 17".
        std::string out = method + " " + path + " HTTP/1.0\r\n" + kAccept;
        if (!body.empty())
            out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return out + "Host: " + host + "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + body;
    }
};

TEST_F(VOK_RequestTest, PostsTheBodyWithExactBytes) {
    ScriptedServer server({{"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n1.0.7"}});
    VOK_Request request;
    // A non-empty body makes Request send it as POST data. After the call the same variable holds
    // the whole request text.
    CString body = "cs/update/ver.php", head, content;
    std::string url = "http://localhost:" + std::to_string(server.Port()) + "/update/Update_Ver.txt";
    ASSERT_TRUE(request.Request(url.c_str(), body, head, content));
    // The Host header carries "LOCALHOST" because SplitUrl upper-cases the host, while the path
    // keeps its case.
    std::string expected = Expected("POST", "/update/Update_Ver.txt", "LOCALHOST", "cs/update/ver.php");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], expected);
    EXPECT_EQ(body.Str(), expected);
    EXPECT_NE(expected.find("Content-Length: 17\r\n"), std::string::npos);
    // The head includes its terminating blank line, and content is only the bytes after it.
    EXPECT_EQ(head, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n");
    EXPECT_EQ(content, "1.0.7");
}

TEST_F(VOK_RequestTest, EmptyBodyIsAPostWithoutContentLengthAndPathCaseKept) {
    ScriptedServer server({{"HTTP/1.0 200 OK\r\n\r\n<r/>"}});
    VOK_Request request;
    CString body, head, content;
    // An upper-case scheme is accepted. The empty CString body still gives a POST, only without
    // Content-Length.
    std::string url = "HTTP://127.0.0.1:" + std::to_string(server.Port()) + "/Lists/ServerList.XML";
    ASSERT_TRUE(request.Request(url.c_str(), body, head, content));
    EXPECT_EQ(server.Requests()[0], Expected("POST", "/Lists/ServerList.XML", "127.0.0.1", ""));
    EXPECT_EQ(content, "<r/>");
}

TEST_F(VOK_RequestTest, NoPathSendsSlash) {
    ScriptedServer server({{"HTTP/1.0 200 OK\r\n\r\n"}});
    RequestResult result;
    std::string url = "http://127.0.0.1:" + std::to_string(server.Port());
    // Exchange with null data and length 0 sends a GET.
    ASSERT_EQ(VOK_Request().Exchange(nullptr, 0, url.c_str(), nullptr, result), 0);
    // Unlike the POSTs, the GET has no Content-Type line. sentText records the same bytes the
    // server received.
    std::string sent = std::string("GET / HTTP/1.0\r\n") + kAccept + "Host: 127.0.0.1\r\n\r\n";
    EXPECT_EQ(server.Requests()[0], sent);
    EXPECT_EQ(std::string(result.sentText.Data()), sent);
}

// The raw bytes the server sends, and the head and body Request is expected to give back.
struct ResponseCase {
    const char* name;
    std::string bytes;
    std::string head;
    std::string body;
};

class ResponseTest : public testing::TestWithParam<ResponseCase> {};

TEST_P(ResponseTest, SplitsHeadAndBody) {
    ScriptedServer server({{GetParam().bytes}});
    VOK_Request request;
    CString body, head, content;
    // Every case here succeeds, including an empty reply, a 404, a damaged gzip body and an
    // unknown encoding.
    ASSERT_TRUE(request.Request(server.Url("x").c_str(), body, head, content));
    EXPECT_EQ(head.Str(), GetParam().head);
    EXPECT_EQ(content.Str(), GetParam().body);
}

std::string Gzip(const std::string& data, int windowBits) {
    z_stream z = {};
    // A one-shot compressor. windowBits 31 gives gzip, 15 gives zlib and -15 gives raw deflate,
    // matching the Content-Encoding cases it is used in.
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus 32 spare bytes leaves room for the whole stream with its wrapper in a
    // single Z_FINISH call, so the buffer is then trimmed to total_out.
    std::string out(deflateBound(&z, data.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Non-ASCII bytes in the sample make the body comparisons byte for byte rather than text-only.
const std::string kXml = "<list><datarow><server_name>\xbc\xad\xbf\xef</server_name></datarow></list>";

// The head ends at the first empty line, whether that line is "\n", "\r\n" or "\r\r\n". Anything
// after it, including further blank lines, is body. "content-encoding:Deflate" shows the header
// name and value matched without regard to case or a space after the colon. A body that does not
// decode, or an unknown encoding, is kept exactly as received.
INSTANTIATE_TEST_SUITE_P(
    Responses, ResponseTest,
    testing::Values(
        ResponseCase{"status_and_blank_line_only", "HTTP/1.0 200 OK\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\n", ""},
        ResponseCase{"bare_lf", "HTTP/1.0 200 OK\nA: b\n\nbody\r\n\r\nmore", "HTTP/1.0 200 OK\nA: b\n\n",
                     "body\r\n\r\nmore"},
        ResponseCase{"blank_line_with_cr_only", "HTTP/1.0 200 OK\r\n\r\r\nx", "HTTP/1.0 200 OK\r\n\r\r\n",
                     "x"},
        ResponseCase{"close_in_the_head", "HTTP/1.0 200 OK\r\nConte", "HTTP/1.0 200 OK\r\nConte", ""},
        ResponseCase{"nothing_at_all", "", "", ""},
        ResponseCase{"error_status_is_still_success", "HTTP/1.0 404 Not Found\r\n\r\nmissing",
                     "HTTP/1.0 404 Not Found\r\n\r\n", "missing"},
        ResponseCase{"gzip_body_decoded",
                     "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + Gzip(kXml, 31),
                     "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n", kXml},
        ResponseCase{"deflate_body_decoded",
                     "HTTP/1.0 200 OK\r\ncontent-encoding:Deflate\r\n\r\n" + Gzip(kXml, 15),
                     "HTTP/1.0 200 OK\r\ncontent-encoding:Deflate\r\n\r\n", kXml},
        ResponseCase{"raw_deflate_body_decoded",
                     "HTTP/1.0 200 OK\r\nContent-Encoding: deflate\r\n\r\n" + Gzip(kXml, -15),
                     "HTTP/1.0 200 OK\r\nContent-Encoding: deflate\r\n\r\n", kXml},
        ResponseCase{"damaged_gzip_kept_as_received",
                     "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\nnot gzip",
                     "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n", "not gzip"},
        ResponseCase{"unknown_encoding_kept", "HTTP/1.0 200 OK\r\nContent-Encoding: br\r\n\r\nxyz",
                     "HTTP/1.0 200 OK\r\nContent-Encoding: br\r\n\r\n", "xyz"}),
    [](const testing::TestParamInfo<ResponseCase>& info) { return std::string(info.param.name); });

TEST_F(VOK_RequestTest, LargeBinaryBodyArrivesWhole) {
    std::string body;
    // The pattern begins with a zero byte and repeats over 300000 bytes, so the body has to be
    // carried by its length rather than as a C string.
    for (int i = 0; i < 300000; ++i)
        body += static_cast<char>((i * 131) >> 3);
    ScriptedServer server({{"HTTP/1.0 200 OK\r\n\r\n" + body}});
    RequestResult result;
    ASSERT_EQ(VOK_Request().Exchange(nullptr, 0, server.Url("big").c_str(), nullptr, result), 0);
    ASSERT_EQ(result.bodyLength, static_cast<int>(body.size()));
    EXPECT_EQ(std::string(result.body.Data(), result.body.Length()), body);
    // After bodyLength bytes the buffer still holds a terminating zero.
    EXPECT_EQ(result.body.Data()[result.bodyLength], '\0');
}

TEST_F(VOK_RequestTest, OtherSchemesFailWithoutTouchingTheNetwork) {
    ScriptedServer server({{"HTTP/1.0 200 OK\r\n\r\n"}});
    for (const char* scheme : {"ftp", "file", "httpx"}) {
        std::string url = std::string(scheme) + "://127.0.0.1:" + std::to_string(server.Port()) + "/x";
        // Values that are not empty show that a rejected scheme writes only content and leaves
        // body and head alone.
        CString body = "keep", head = "keep", content;
        EXPECT_FALSE(VOK_Request().Request(url.c_str(), body, head, content));
        EXPECT_EQ(content, "ERROR");
        EXPECT_EQ(body, "keep");
        EXPECT_EQ(head, "keep");
    }
    // No connection at all shows that the scheme is rejected before any socket is opened.
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(VOK_RequestTest, UnreachableServiceFails) {
    CString body, head, content;
    // A port that FreeLoopbackPort just found free has no listener, so the connection is refused.
    // The ".invalid" top-level name is reserved and never resolves.
    std::string refused = "http://127.0.0.1:" + std::to_string(qvpn::test::FreeLoopbackPort()) + "/x";
    EXPECT_FALSE(VOK_Request().Request(refused.c_str(), body, head, content));
    EXPECT_EQ(content, "ERROR");
    EXPECT_FALSE(VOK_Request().Request("http://no-such-host.invalid/x", body, head, content));
    EXPECT_EQ(content, "ERROR");
}

struct StallCase {
    const char* name;
    std::string sentBeforeStall;
};

class StallTest : public testing::TestWithParam<StallCase> {};

TEST_P(StallTest, SilentServerIsATransportFailure) {
    // The server sends these bytes and then holds the connection for 10000 ms. With an idle limit
    // of 300 ms the request fails long before that. Silence is a failure even mid-head, while a
    // close mid-head ("close_in_the_head") is a success.
    ScriptedServer server({{GetParam().sentBeforeStall, 10000}});
    VOK_Request request(5000, 300);
    CString body, head, content;
    EXPECT_FALSE(request.Request(server.Url("x").c_str(), body, head, content));
    EXPECT_EQ(content, "ERROR");
}

INSTANTIATE_TEST_SUITE_P(Stalls, StallTest,
                         testing::Values(StallCase{"before_the_head", ""},
                                         StallCase{"in_the_head", "HTTP/1.0 200 OK\r\n"},
                                         StallCase{"in_the_body", "HTTP/1.0 200 OK\r\n\r\npartial"}),
                         [](const testing::TestParamInfo<StallCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(VOK_RequestTest, PeerClosingBeforeReadingDoesNotEndTheProcess) {
    // The server closes at once without reading anything.
    ScriptedServer server({{"", 0, false}});
    std::string big(4 << 20, 'a');
    RequestResult result;
    // Sending into a closed connection would raise SIGPIPE and kill the client.
    EXPECT_EQ(VOK_Request().Exchange(big.data(), static_cast<int>(big.size()), server.Url("x").c_str(),
                                     nullptr, result),
              0);
    // A close before any reply ends like "nothing_at_all": success with an empty body.
    EXPECT_EQ(result.bodyLength, 0);
}

class VOK_RequestNginxTest : public testing::Test {
protected:
    void SetUp() override {
        // The root holds the update version text and the server list, in the same layout the clear
        // and TLS tests request.
        std::string root = qvpn::test::MakeTempDir("www");
        mkdir((root + "/update").c_str(), 0755);
        qvpn::test::WriteFile(root + "/update/Update_Ver.txt", "1.0.0.12");
        qvpn::test::WriteFile(root + "/serverlist.xml", kXml);
        qvpn::test::NginxOptions options;
        // gzip makes nginx compress the list, and postGetsTheFile lets a POST to a static file
        // receive the file.
        options.gzip = true;
        options.postGetsTheFile = true;
        std::string error;
        ASSERT_TRUE(m_nginx.Start(root, &error, options)) << error;
    }
    qvpn::test::NginxServer m_nginx;
};

TEST_F(VOK_RequestNginxTest, UpdateCheckPostGetsTheVersionText) {
    CString body = "cs/update/ver.php", head, content;
    // The update check is a POST with a body to a static file, and a 200 with the file's text is
    // expected back.
    ASSERT_TRUE(VOK_Request().Request(m_nginx.Url("update/Update_Ver.txt").c_str(), body, head, content));
    EXPECT_NE(head.Find("200 OK"), -1) << head.GetString();
    EXPECT_EQ(content, "1.0.0.12");
}

TEST_F(VOK_RequestNginxTest, GzippedServerListIsDecoded) {
    CString body, head, content;
    ASSERT_TRUE(VOK_Request().Request(m_nginx.Url("serverlist.xml").c_str(), body, head, content));
    // The gzip header in the head proves the body was compressed by nginx, so decoding is tested
    // against a real encoder.
    EXPECT_NE(head.Find("Content-Encoding: gzip"), -1) << head.GetString();
    EXPECT_EQ(content.Str(), kXml);
}

TEST_F(VOK_RequestNginxTest, MissingFileIsSuccessWithTheStatusInTheHead) {
    CString body, head, content;
    ASSERT_TRUE(VOK_Request().Request(m_nginx.Url("nothing.txt").c_str(), body, head, content));
    // A 404 from nginx is still a successful Request; the status is visible only in the head.
    EXPECT_NE(head.Find("404"), -1) << head.GetString();
}

} // namespace
