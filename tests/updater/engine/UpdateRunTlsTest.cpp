// Whole update runs with Protocol=HTTPS (nginx) and Protocol=FTPS (pyftpdlib's TLS handler), the
// updater trusting the test's own authority through SSL_CERT_FILE: a server that verifies updates
// as in the clear; one that does not, or that does not speak TLS at all, leaves every file as it was
// and says why in the usual lines.
#include "tests/support/FtpServer.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestEnv.h"
#include "tests/updater/engine/EngineFixture.h"
#include "updater/engine/UpdateRun.h"

#include <cstdlib>

namespace qvpn::test {
namespace {

// The same two modification times as in the plain runs, in seconds since 1970.
constexpr long long kOld = 1262304000; // 2010-01-01
constexpr long long kNew = 1264914000; // 2010-01-31

// Each row describes one server setup: the protocol, which test certificate the server presents,
// the host name the updater connects to, and the error code the updater must report.
struct TlsRunCase {
    const char* name;
    const char* protocol;                                              // as the INI writes it
    // Called on m_pki in SetUp to pick the server's certificate.
    const ServerCertificate& (TestCertificates::*certificate)() const; // null: a server in the clear
    const char* host;
    int error; // the code of the refused certificate in the error line, 0 when it verifies
};

// SetUp creates a test authority, makes the updater trust it, starts either pyftpdlib or nginx for
// the case, and writes an INI and old local copies that a verified run must replace.
class UpdateRunTlsTest : public EngineTest, public testing::WithParamInterface<TlsRunCase> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string error;
        ASSERT_TRUE(m_pki.Make(MakeTempDir("pki"), &error)) << error;
        // The last argument 1 overwrites any existing value; TearDown unsets the variable so later
        // tests in the process do not trust this authority.
        setenv("SSL_CERT_FILE", m_pki.AuthorityFile().c_str(), 1);
        m_root = MakeTempDir("www");
        WriteFileAt(m_root + "/update/data.txt", "new data", kNew);
        WriteFileAt(m_root + "/update/Ver.txt", "data.txt|update/data.txt\n", kNew);
        const ServerCertificate* certificate =
            GetParam().certificate ? &(m_pki.*GetParam().certificate)() : nullptr;
        if (Ftps()) {
            // Without UseTls, pyftpdlib speaks plain FTP; this is what the
            // ftps_to_a_server_in_the_clear case uses.
            if (certificate)
                m_ftp.UseTls(certificate->certFile, certificate->keyFile);
            ASSERT_TRUE(m_ftp.Start(m_root, "upd", "pw", &error)) << error;
            m_port = m_ftp.Port();
        } else {
            NginxOptions options;
            if (certificate) {
                options.tlsCertificate = certificate->certFile;
                options.tlsKey = certificate->keyFile;
            }
            ASSERT_TRUE(m_nginx.Start(m_root, &error, options)) << error;
            m_port = m_nginx.Port();
        }
        // The host and the protocol spelling come from the case, and "https" in lower case must
        // log the same number, 13. The login name and password match the FTP server's account.
        WriteFile(Work("Dawnrig_Update.ini"), std::string("[SERVER]\nRemote Address=") + GetParam().host +
                                                  "\nProtocol=" + GetParam().protocol +
                                                  "\nRemote Port=" + std::to_string(m_port) +
                                                  "\nLogin Name=upd\nLogin Password=pw\n"
                                                  "Remote Version File=update/Ver.txt\n[LOCAL]\n"
                                                  "Local Version File=Ver.txt\n");
        // Both local files start old and distinct from the server's, so a failing case can show
        // that neither was overwritten, including the version file.
        WriteFileAt(Work("data.txt"), "old data", kOld);
        WriteFileAt(Work("Ver.txt"), "old version file", kOld);
    }
    void TearDown() override {
        unsetenv("SSL_CERT_FILE");
        EngineTest::TearDown();
    }
    bool Ftps() const { return std::string(GetParam().protocol) == "FTPS"; }

    TestCertificates m_pki;
    std::string m_root;
    NginxServer m_nginx;
    FtpServer m_ftp;
    int m_port = 0;
};

TEST_P(UpdateRunTlsTest, UpdatesOnlyFromAServerThatVerifies) {
    {
        // The manager is kept in its own block, so it is gone before its log is read.
        CAULMgr manager(TestSignature(), "Quorilan_Update");
        PerformUpdateRun(manager, "");
    }
    std::string log = ManagerLog();
    // These are the protocol numbers the log is expected to show for FTPS and HTTPS.
    std::string number = Ftps() ? "11" : "13";
    EXPECT_NE(log.find("|\tLoadConfig : [SERVER] Protocol(1=FTP,3=HTTP) = " + number + "\n"),
              std::string::npos)
        << log;
    std::string connect = "ConnectServer(" + std::string(GetParam().host) + ", " + number + ", " +
                          std::to_string(m_port) + ", upd, ********) : OK\n";
    std::string fetch = "|\tGetVersionInfo : DownloadFile(update/Ver.txt->Ver.txt) ";
    // With a verifying server, both the version file and data.txt are replaced with the server's
    // content.
    if (GetParam().error == 0) {
        EXPECT_NE(log.find(connect), std::string::npos) << log;
        EXPECT_NE(log.find(fetch + "OK\n"), std::string::npos) << log;
        EXPECT_NE(log.find("|\tDownloadNewFiles : DownloadFile(update/data.txt->data.txt) OK . 8 Bytes\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(ReadFile(Work("data.txt")), "new data");
        EXPECT_EQ(ReadFile(Work("Ver.txt")), "data.txt|update/data.txt\n");
        return;
    }
    // FTPS logs in while connecting, so the certificate is refused there; HTTPS at the first request.
    std::string function = Ftps() ? "InternetConnect" : "HttpSendRequest";
    std::string refused =
        "|\tERROR : Function(" + function + ") failed , EC=" + std::to_string(GetParam().error) + " ,  \n";
    EXPECT_NE(DownLoaderLog().find(refused), std::string::npos) << refused << "\nnot in\n" << DownLoaderLog();
    if (Ftps())
        EXPECT_NE(log.find("|  1 |  CAULMgr |\tConnectServer(" + std::string(GetParam().host) + ", 11,  " +
                           std::to_string(m_port) + ", upd, ********) : ERROR\n"),
                  std::string::npos)
            << log;
    else
        EXPECT_NE(log.find("|  1 |  CAULMgr |" + fetch.substr(1) + "ERROR\n"), std::string::npos) << log;
    // Nothing changed locally, and no DownloadNewFiles line appears: the run never reached the
    // module downloads.
    EXPECT_EQ(ReadFile(Work("data.txt")), "old data");
    EXPECT_EQ(ReadFile(Work("Ver.txt")), "old version file");
    EXPECT_EQ(log.find("DownloadNewFiles : DownloadFile("), std::string::npos) << log;
}

// Each certificate kind expects the same error code over HTTPS and FTPS, so both transports must
// report a refused certificate alike. Test names come from the name field.
INSTANTIATE_TEST_SUITE_P(
    Servers, UpdateRunTlsTest,
    testing::Values(
        TlsRunCase{"https_valid", "HTTPS", &TestCertificates::Valid, "127.0.0.1", 0},
        TlsRunCase{"https_valid_by_name", "https", &TestCertificates::Valid, "localhost", 0},
        TlsRunCase{"https_other_name", "HTTPS", &TestCertificates::OtherName, "127.0.0.1", 12038},
        TlsRunCase{"https_expired", "HTTPS", &TestCertificates::Expired, "127.0.0.1", 12037},
        TlsRunCase{"https_unknown_authority", "HTTPS", &TestCertificates::SelfSigned, "127.0.0.1", 12045},
        TlsRunCase{"ftps_valid", "FTPS", &TestCertificates::Valid, "127.0.0.1", 0},
        TlsRunCase{"ftps_other_name", "FTPS", &TestCertificates::OtherName, "127.0.0.1", 12038},
        TlsRunCase{"ftps_expired", "FTPS", &TestCertificates::Expired, "127.0.0.1", 12037},
        TlsRunCase{"ftps_unknown_authority", "FTPS", &TestCertificates::SelfSigned, "127.0.0.1", 12045},
        // Servers that do not speak TLS: never a fall-back into the clear.
        TlsRunCase{"https_to_a_server_in_the_clear", "HTTPS", nullptr, "127.0.0.1", 12157},
        TlsRunCase{"ftps_to_a_server_in_the_clear", "FTPS", nullptr, "127.0.0.1", 12157}),
    [](const testing::TestParamInfo<TlsRunCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qvpn::test
