// VOK_Request over TLS against a real nginx presenting certificates made by the test, trusted
// through SSL_CERT_FILE: what verifies gives the same results as in the clear, what does not is a
// failed request before a byte of it is sent, and a server that stalls mid-handshake cannot hold the
// request past its deadline.
#include "client/directory/VOK_Request.h"

#include "tests/support/NginxServer.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

using qvpn::test::NginxServer;
using qvpn::test::ScriptedServer;
using qvpn::test::ServerCertificate;
using qvpn::test::TestCertificates;
using VOK::VOK_Network::VOK_Request;

// The same sample as the clear-text tests, so TLS and plain results can be compared byte for byte.
const std::string kXml = "<list><datarow><server_name>\xbc\xad\xbf\xef</server_name></datarow></list>";

// SetUp makes a fresh certificate set and points SSL_CERT_FILE at its authority so the client
// trusts certificates it signed. It then writes the same two files as the clear-text fixture.
// TearDown removes the variable so later tests in the process do not inherit it.
class TlsFixture : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_pki.Make(qvpn::test::MakeTempDir("pki"), &error)) << error;
        // The last argument 1 replaces any value already in the environment.
        setenv("SSL_CERT_FILE", m_pki.AuthorityFile().c_str(), 1);
        m_root = qvpn::test::MakeTempDir("www");
        mkdir((m_root + "/update").c_str(), 0755);
        qvpn::test::WriteFile(m_root + "/update/Update_Ver.txt", "1.0.0.12");
        qvpn::test::WriteFile(m_root + "/serverlist.xml", kXml);
    }
    void TearDown() override { unsetenv("SSL_CERT_FILE"); }

    // A null certificate serves plain HTTP, and otherwise nginx serves TLS with that certificate
    // and key. Both use the same gzip and POST options so their answers can be compared.
    void Serve(NginxServer& server, const ServerCertificate* certificate) {
        qvpn::test::NginxOptions options;
        options.gzip = true;
        options.postGetsTheFile = true;
        if (certificate) {
            options.tlsCertificate = certificate->certFile;
            options.tlsKey = certificate->keyFile;
        }
        std::string error;
        ASSERT_TRUE(server.Start(m_root, &error, options)) << error;
    }

    TestCertificates m_pki;
    std::string m_root;
};

// certificate is a pointer to a TestCertificates member that picks which certificate nginx
// presents. host is the name or address placed in the URL.
struct CertificateCase {
    const char* name;
    const ServerCertificate& (TestCertificates::*certificate)() const;
    const char* host;
    bool verifies;
};

class VOK_RequestTlsTest : public TlsFixture, public testing::WithParamInterface<CertificateCase> {};

TEST_P(VOK_RequestTlsTest, TakesOnlyAServerThatVerifies) {
    NginxServer secure;
    // The member pointer is applied to m_pki to get this case's certificate.
    Serve(secure, &(m_pki.*GetParam().certificate)());
    std::string base = std::string("https://") + GetParam().host + ":" + std::to_string(secure.Port()) + "/";
    // sent starts as the POST body, and a failure must leave it and head exactly as given.
    CString sent = "cs/update/ver.php", head = "kept", content;
    bool ok = VOK_Request().Request((base + "update/Update_Ver.txt").c_str(), sent, head, content);
    CString listSent, listHead, list;
    bool listOk = VOK_Request().Request((base + "serverlist.xml").c_str(), listSent, listHead, list);
    if (!GetParam().verifies) {
        EXPECT_FALSE(ok);
        EXPECT_FALSE(listOk);
        EXPECT_EQ(content, "ERROR");
        EXPECT_EQ(list, "ERROR");
        EXPECT_EQ(sent, "cs/update/ver.php");
        EXPECT_EQ(head, "kept");
        // Nothing of the request reached the server.
        EXPECT_EQ(secure.AccessLog(), "");
        // A failing case stops here, so no clear-text server is started for it.
        return;
    }
    ASSERT_TRUE(ok) << content.GetString();
    ASSERT_TRUE(listOk);

    // A second nginx in the clear over the same root gives the reference results the TLS answers
    // are compared with.
    NginxServer plain;
    Serve(plain, nullptr);
    std::string clear = std::string("http://") + GetParam().host + ":" + std::to_string(plain.Port()) + "/";
    CString clearSent = "cs/update/ver.php", clearHead, clearContent;
    ASSERT_TRUE(
        VOK_Request().Request((clear + "update/Update_Ver.txt").c_str(), clearSent, clearHead, clearContent));
    CString clearListSent, clearListHead, clearList;
    ASSERT_TRUE(
        VOK_Request().Request((clear + "serverlist.xml").c_str(), clearListSent, clearListHead, clearList));
    EXPECT_EQ(content, "1.0.0.12");
    EXPECT_EQ(content, clearContent);
    EXPECT_EQ(list.Str(), kXml); // gzipped on the wire, as in the clear
    EXPECT_EQ(list, clearList);
    EXPECT_NE(listHead.Find("Content-Encoding: gzip"), -1) << listHead.GetString();
    // Only the first line of each head, the status line, is compared.
    EXPECT_EQ(head.Left(head.Find("\r\n")), clearHead.Left(clearHead.Find("\r\n")));
    // The request inside TLS is the request in the clear, byte for byte.
    EXPECT_EQ(sent, clearSent);
    EXPECT_EQ(listSent, clearListSent);
    // The 35 characters are "POST /update/Update_Ver.txt HTTP/1.", stopping before the minor
    // version digit.
    EXPECT_EQ(secure.AccessLog().substr(0, 35), "POST /update/Update_Ver.txt HTTP/1.");
}

// Name matching ignores case ("LocalHost"), and an address must match the certificate just as a
// name does. Each failing certificate is tried by name, and the other-name and unknown-authority
// ones also by address.
INSTANTIATE_TEST_SUITE_P(
    Certificates, VOK_RequestTlsTest,
    testing::Values(
        CertificateCase{"valid_by_address", &TestCertificates::Valid, "127.0.0.1", true},
        CertificateCase{"valid_by_name", &TestCertificates::Valid, "localhost", true},
        CertificateCase{"valid_by_upper_case_name", &TestCertificates::Valid, "LocalHost", true},
        CertificateCase{"other_name_by_address", &TestCertificates::OtherName, "127.0.0.1", false},
        CertificateCase{"other_name_by_name", &TestCertificates::OtherName, "localhost", false},
        CertificateCase{"expired", &TestCertificates::Expired, "localhost", false},
        CertificateCase{"unknown_authority", &TestCertificates::SelfSigned, "localhost", false},
        CertificateCase{"unknown_authority_by_address", &TestCertificates::SelfSigned, "127.0.0.1", false}),
    [](const testing::TestParamInfo<CertificateCase>& info) { return std::string(info.param.name); });

// Each stall is run twice: once with a short idle limit and a long total, and once the other way
// round. That way each limit alone is shown to end a stuck handshake.
struct StallCase {
    const char* name;
    ScriptedServer::Reply reply;
    int idleMs;
    int totalMs;
};

class TlsStallTest : public testing::TestWithParam<StallCase> {};

// A handshake record header announcing a ServerHello of 122 bytes, and the first few of them.
const std::string kPartialServerHello("\x16\x03\x03\x00\x7a\x02\x00\x00\x76\x03\x03\x01\x02", 13);

TEST_P(TlsStallTest, HandshakeCannotHoldTheRequest) {
    // One connection shows the failure came from the handshake itself, after the TCP connect
    // succeeded.
    ScriptedServer server({GetParam().reply});
    std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/serverlist.xml";
    CString body, head, content;
    EXPECT_FALSE(
        VOK_Request(5000, GetParam().idleMs, GetParam().totalMs).Request(url.c_str(), body, head, content));
    EXPECT_EQ(content, "ERROR");
    EXPECT_EQ(server.Connections(), 1);
}

// "answers_in_the_clear" replies with plain HTTP to the ClientHello, which is not a TLS record, so
// the request fails instead of taking the text.
INSTANTIATE_TEST_SUITE_P(
    Stalls, TlsStallTest,
    testing::Values(
        // It reads the ClientHello and never answers.
        StallCase{"silent_after_client_hello_idle", {"", 60000, true}, 300, 15000},
        StallCase{"silent_after_client_hello_total", {"", 60000, true}, 10000, 1500},
        StallCase{"stalls_inside_server_hello_idle", {kPartialServerHello, 60000, false}, 300, 15000},
        StallCase{"stalls_inside_server_hello_total", {kPartialServerHello, 60000, false}, 10000, 1500},
        // A server in the clear on an https URL.
        StallCase{"answers_in_the_clear", {"HTTP/1.0 200 OK\r\n\r\n<list/>", 0, false}, 10000, 15000}),
    [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

// end chooses how the helper closes the TLS connection after sending response. head and body are
// checked only when accepted is true.
struct EndCase {
    const char* name;
    const char* end; // "clean": close_notify; "cut": the socket closed under TLS
    std::string response;
    bool accepted;
    std::string head; // when accepted
    std::string body;
};

class TlsEndTest : public TlsFixture, public testing::WithParamInterface<EndCase> {};

// In the clear the close of the connection ends the response; inside TLS only close_notify does, or
// a body that arrived whole at its announced length: anything else may have been cut on the path.
TEST_P(TlsEndTest, TakesOnlyAResponseThatCannotHaveBeenCut) {
    // The helper script reads the response to send from this file.
    std::string response = qvpn::test::MakeTempDir("response") + "/response";
    qvpn::test::WriteFile(response, GetParam().response);
    qvpn::test::ServerProcess server;
    int port = qvpn::test::FreeLoopbackPort();
    ASSERT_TRUE(server.Start({"/usr/bin/python3", QVPN_TLS_CLOSE_SERVER, std::to_string(port),
                              m_pki.Valid().certFile, m_pki.Valid().keyFile, response, GetParam().end},
                             port, qvpn::test::ServerReady::OutputSays("listening"), "",
                             qvpn::test::TestRoot() + "/tls-close.log"))
        << server.Error();
    // "localhost" matches the Valid certificate the helper presents, so only the way the
    // connection ends decides the outcome.
    std::string url = "https://localhost:" + std::to_string(port) + "/serverlist.xml";
    CString body, head = "kept", content;
    bool ok = VOK_Request().Request(url.c_str(), body, head, content);
    // On a mismatch the helper's log is printed with the failure.
    ASSERT_EQ(ok, GetParam().accepted) << qvpn::test::ReadFile(qvpn::test::TestRoot() + "/tls-close.log");
    if (ok) {
        EXPECT_EQ(head.Str(), GetParam().head);
        EXPECT_EQ(content.Str(), GetParam().body);
    } else {
        EXPECT_EQ(content, "ERROR");
        EXPECT_EQ(head, "kept");
    }
}

// A lowercase "content-length" with spaces around "7" still counts, so a cut after 7 body bytes is
// accepted. A length of "7x", or 70 with only 7 bytes received, does not count. A close_notify is
// accepted even mid-head, while a cut there is not.
INSTANTIATE_TEST_SUITE_P(
    Ends, TlsEndTest,
    testing::Values(EndCase{"close_notify_without_length", "clean", "HTTP/1.0 200 OK\r\n\r\n<list/>", true,
                            "HTTP/1.0 200 OK\r\n\r\n", "<list/>"},
                    EndCase{"close_notify_in_the_head", "clean", "HTTP/1.0 200 OK\r\nConte", true,
                            "HTTP/1.0 200 OK\r\nConte", ""},
                    EndCase{"cut_after_the_announced_length", "cut",
                            "HTTP/1.0 200 OK\r\ncontent-length:  7 \r\n\r\n<list/>", true,
                            "HTTP/1.0 200 OK\r\ncontent-length:  7 \r\n\r\n", "<list/>"},
                    EndCase{"cut_without_length", "cut", "HTTP/1.0 200 OK\r\n\r\n<list/>", false, "", ""},
                    EndCase{"cut_short_of_the_announced_length", "cut",
                            "HTTP/1.0 200 OK\r\nContent-Length: 70\r\n\r\n<list/>", false, "", ""},
                    EndCase{"cut_with_a_length_that_is_no_number", "cut",
                            "HTTP/1.0 200 OK\r\nContent-Length: 7x\r\n\r\n<list/>", false, "", ""},
                    EndCase{"cut_in_the_head", "cut", "HTTP/1.0 200 OK\r\nConte", false, "", ""}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace
