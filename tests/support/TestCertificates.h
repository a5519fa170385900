#pragma once
// A certificate authority and server certificates made for a test with the `openssl` command: what
// the TLS servers of the tests present, and what the programs under test trust through
// SSL_CERT_FILE.

#include <string>
#include <vector>

namespace qvpn::test {

struct ServerCertificate {
    std::string certFile; // PEM
    std::string keyFile;  // PEM, unencrypted
};

class TestCertificates {
public:
    // Makes all of them in `dir`; false, with openssl's words in `error`, when that fails.
    bool Make(const std::string& dir, std::string* error);

    const std::string& AuthorityFile() const { return m_strAuthority; }
    // Signed by the authority for localhost and 127.0.0.1.
    const ServerCertificate& Valid() const { return m_valid; }
    // Signed by the authority, for other.example only.
    const ServerCertificate& OtherName() const { return m_otherName; }
    // Signed by the authority for localhost and 127.0.0.1, valid in January 2020 only.
    const ServerCertificate& Expired() const { return m_expired; }
    // For localhost and 127.0.0.1, signed by itself: no authority the programs know.
    const ServerCertificate& SelfSigned() const { return m_selfSigned; }

private:
    bool Run(const std::string& dir, const std::vector<std::string>& arguments, std::string* error);
    bool Sign(const std::string& dir, const std::string& name, const std::string& names,
              const std::vector<std::string>& dates, ServerCertificate& out, std::string* error);

    std::string m_strAuthority;
    ServerCertificate m_valid;
    ServerCertificate m_otherName;
    ServerCertificate m_expired;
    ServerCertificate m_selfSigned;
};

} // namespace qvpn::test
