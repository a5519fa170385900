/*
 * Builds a test PKI in one folder by running the openssl command: a self-signed authority, three
 * server certificates it signs through `openssl ca`, and one self-signed certificate. Make writes
 * the files `openssl ca` needs and then chains the steps with &&. The first step that fails stops
 * the rest and leaves its error. Run starts openssl in the folder with its output going to
 * openssl.log, and turns a failure into an error that carries that log.
 */
#include "tests/support/TestCertificates.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TestFiles.h"

namespace qvpn::test {

namespace {

// EC keys: made in milliseconds, where RSA keys would take a good part of a second each.
const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
const char kServerNames[] = "DNS:localhost,IP:127.0.0.1";

// `openssl ca` needs a database and a configuration; the extensions come per certificate.
const char kAuthorityConfig[] = "[ca]\ndefault_ca = test\n"
                                "[test]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n"
                                "default_md = sha256\npolicy = any\nunique_subject = no\n"
                                "[any]\ncommonName = supplied\n";

// Takes `a` by value, so the copy can be extended and returned.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

bool TestCertificates::Run(const std::string& dir, const std::vector<std::string>& arguments,
                           std::string* error) {
    std::string log = dir + "/openssl.log";
    ChildProcess openssl;
    ChildOptions options;
    options.workDir = dir;
    options.outputPath = log;
    if (!openssl.Start(Join({"openssl"}, arguments), options)) {
        *error = openssl.Error();
        return false;
    }
    if (!openssl.Wait(60000) || openssl.Status() != 0) {
        *error = "openssl " + arguments[0] + " failed: " + ReadFile(log);
        return false;
    }
    return true;
}

// Works in two steps. First, `req` makes a new key and a certificate request. Then `ca` signs the
// request with the authority, adding the subjectAltName from a per-name extension file in section
// [server]. `dates` goes last, so a caller gives either -days or explicit start and end dates.
bool TestCertificates::Sign(const std::string& dir, const std::string& name, const std::string& names,
                            const std::vector<std::string>& dates, ServerCertificate& out,
                            std::string* error) {
    out.certFile = dir + "/" + name + ".pem";
    out.keyFile = dir + "/" + name + ".key";
    WriteFile(dir + "/" + name + ".ext", "[server]\nsubjectAltName = " + names + "\n");
    return Run(dir,
               Join(Join({"req"}, kNewKey),
                    {"-keyout", out.keyFile, "-out", name + ".csr", "-subj", "/CN=" + name}),
               error) &&
           Run(dir,
               Join({"ca", "-batch", "-notext", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key",
                     "-in", name + ".csr", "-out", out.certFile, "-extfile", name + ".ext", "-extensions",
                     "server"},
                    dates),
               error);
}

// The order matters: the authority must exist before Sign uses ca.pem and ca.key. The expired
// certificate gets a fixed start and end date in the past. The self-signed one comes from `req
// -x509` without the authority.
bool TestCertificates::Make(const std::string& dir, std::string* error) {
    WriteFile(dir + "/ca.cnf", kAuthorityConfig);
    WriteFile(dir + "/index.txt", "");
    // `openssl ca` takes the next serial number from this file and records each certificate it
    // issues in index.txt, so both files must exist before the first Sign.
    WriteFile(dir + "/serial", "1000\n");
    m_strAuthority = dir + "/ca.pem";
    // These paths are set before any step runs, so they are filled in even when Make fails.
    m_selfSigned = {dir + "/self.pem", dir + "/self.key"};
    // The authority is marked as a CA, with key usage for signing certificates and CRLs, so that
    // verifiers accept it as an issuer.
    return Run(dir,
               Join(Join({"req", "-x509"}, kNewKey),
                    {"-keyout", "ca.key", "-out", "ca.pem", "-days", "30", "-subj", "/CN=Quorilan Test CA",
                     "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                     "keyUsage=critical,keyCertSign,cRLSign"}),
               error) &&
           Sign(dir, "valid", kServerNames, {"-days", "30"}, m_valid, error) &&
           Sign(dir, "other", "DNS:other.example", {"-days", "30"}, m_otherName, error) &&
           Sign(dir, "expired", kServerNames,
                {"-startdate", "20200101000000Z", "-enddate", "20200201000000Z"}, m_expired, error) &&
           Run(dir,
               Join(Join({"req", "-x509"}, kNewKey),
                    {"-keyout", m_selfSigned.keyFile, "-out", m_selfSigned.certFile, "-days", "30", "-subj",
                     "/CN=localhost", "-addext", std::string("subjectAltName=") + kServerNames}),
               error);
}

} // namespace qvpn::test
