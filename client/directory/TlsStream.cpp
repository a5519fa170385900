/*
 * Runs a TLS client session over an already connected non-blocking socket, with OpenSSL's socket
 * I/O routed through a custom BIO whose callbacks call send and recv on the TlsStream's own
 * socket. Handshake takes a shared client context, ties a fresh SSL and that BIO to this stream,
 * sets the name or IP check and then loops SSL_connect. Write and Read loop in the same way. Each
 * OpenSSL call answered with WANT_READ or WANT_WRITE goes through RetryAfter, which polls for at
 * most the idle time and never past the deadline, and marks the stream broken when it gives up.
 * Write, Read and Shutdown do nothing until a verified handshake has set m_bConnected, and stop
 * calling OpenSSL once m_bBroken is set. m_bPeerEof, set by the read callback, lets Read tell a
 * connection cut without close_notify from other failures.
 */
#include "client/directory/TlsStream.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>

namespace VOK::VOK_Network {

// The socket under the TLS layer, read and written with recv and send: a peer that has gone away
// must not end the process with SIGPIPE, which OpenSSL's own socket layer (write) would raise.
struct TlsSocketBio {
    // Retry flags are cleared first so that no earlier call's state lingers; marking EAGAIN or
    // EINTR as retryable makes SSL_write report SSL_ERROR_WANT_WRITE, which RetryAfter turns into
    // a poll, instead of a hard failure.
    static int Write(BIO* bio, const char* data, int length) {
        auto* stream = static_cast<TlsStream*>(BIO_get_data(bio));
        BIO_clear_retry_flags(bio);
        ssize_t n = send(stream->m_nSocket, data, static_cast<size_t>(length), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            BIO_set_retry_write(bio);
        return static_cast<int>(n);
    }
    static int Read(BIO* bio, char* data, int length) {
        auto* stream = static_cast<TlsStream*>(BIO_get_data(bio));
        BIO_clear_retry_flags(bio);
        ssize_t n = recv(stream->m_nSocket, data, static_cast<size_t>(length), 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            BIO_set_retry_read(bio);
        // recv returning 0 is an orderly TCP close; the flag is what Control's BIO_CTRL_EOF and
        // Read's SSL_ERROR_SYSCALL case consult.
        if (n == 0)
            stream->m_bPeerEof = true;
        return static_cast<int>(n);
    }
    // Flush succeeds trivially because nothing is buffered here; every other command answers 0, as
    // unsupported.
    static long Control(BIO* bio, int command, long, void*) {
        if (command == BIO_CTRL_FLUSH)
            return 1;
        // Lets OpenSSL tell an end of the connection without close_notify from other errors.
        if (command == BIO_CTRL_EOF)
            return static_cast<TlsStream*>(BIO_get_data(bio))->m_bPeerEof ? 1 : 0;
        return 0;
    }
    // Only marks the BIO usable: the stream pointer is attached later by BIO_set_data in
    // Handshake, and with no destroy callback the BIO never closes the socket.
    static int Create(BIO* bio) {
        BIO_set_init(bio, 1);
        return 1;
    }
    static const BIO_METHOD* Method() {
        // Built once, on first use, and kept for the life of the process; it is nullptr when
        // BIO_meth_new fails, which Handshake checks.
        static BIO_METHOD* method = [] {
            BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qvpn socket");
            if (m) {
                BIO_meth_set_write(m, Write);
                BIO_meth_set_read(m, Read);
                BIO_meth_set_ctrl(m, Control);
                BIO_meth_set_create(m, Create);
            }
            return m;
        }();
        return method;
    }
};

namespace {

int MsLeft(TlsStream::Clock::time_point deadline) {
    // Rounded up and clamped for poll's int argument: 1500.2 ms left gives 1501, and a passed
    // deadline gives 0.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TlsStream::Clock::now()).count();
    return left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// One client context per trust store: made again only when SSL_CERT_FILE or SSL_CERT_DIR changed,
// because loading a store costs far more than a handshake on loopback.
SSL_CTX* ClientContext() {
    static std::mutex lock;
    static SSL_CTX* context = nullptr;
    static std::string file, dir;
    const char* fileEnv = getenv(X509_get_default_cert_file_env());
    const char* dirEnv = getenv(X509_get_default_cert_dir_env());
    std::string wantFile = fileEnv ? fileEnv : "", wantDir = dirEnv ? dirEnv : "";
    std::lock_guard<std::mutex> guard(lock);
    // A cached context is reused only while both variables read the same as when it was built.
    if (!context || wantFile != file || wantDir != dir) {
        SSL_CTX* made = SSL_CTX_new(TLS_client_method());
        if (!made)
            return nullptr;
        // Without a verify callback, a chain that fails verification aborts SSL_connect.
        SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
        if (SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION) != 1 ||
            SSL_CTX_set_default_verify_paths(made) != 1) {
            SSL_CTX_free(made);
            ERR_clear_error();
            return nullptr;
        }
        ERR_clear_error(); // a missing default path is no failure: its certificates are just absent
        // This drops only the cache's reference: connections made from the old context hold their
        // own.
        SSL_CTX_free(context);
        context = made;
        file = wantFile;
        dir = wantDir;
    }
    // Each caller receives its own reference and must free it, as Handshake does right after
    // SSL_new.
    SSL_CTX_up_ref(context);
    return context;
}

} // namespace

TlsStream::~TlsStream() {
    SSL_free(m_pSsl);
}

// poll waits for the smaller of the idle time and the time left: with 10000 ms idle and 3200 ms
// left it waits 3200. An EINTR loops with the remaining time recomputed. Readiness includes error
// or hang-up states, which the next OpenSSL call then reports.
bool TlsStream::Wait(int socket, short events, int timeoutMs, Clock::time_point deadline) {
    for (;;) {
        int left = MsLeft(deadline);
        if (left == 0)
            return false;
        pollfd p = {socket, events, 0};
        int rc = poll(&p, 1, timeoutMs < left ? timeoutMs : left);
        if (rc > 0)
            return true;
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

bool TlsStream::RetryAfter(int rc, int idleMs, Clock::time_point deadline) {
    int error = SSL_get_error(m_pSsl, rc);
    // Any error other than the two WANT cases, or a wait that times out, counts as final.
    bool retry = (error == SSL_ERROR_WANT_READ && Wait(m_nSocket, POLLIN, idleMs, deadline)) ||
                 (error == SSL_ERROR_WANT_WRITE && Wait(m_nSocket, POLLOUT, idleMs, deadline));
    if (!retry)
        m_bBroken = true;
    return retry;
}

bool TlsStream::Handshake(const char* host, int idleMs, Clock::time_point deadline) {
    const BIO_METHOD* method = TlsSocketBio::Method();
    SSL_CTX* context = ClientContext();
    // A non-null m_pSsl means Handshake already ran; a second call is refused.
    if (!method || !context || m_pSsl)
        return false;
    m_pSsl = SSL_new(context);
    SSL_CTX_free(context); // the connection holds its own reference
    BIO* bio = m_pSsl ? BIO_new(method) : nullptr;
    if (!bio)
        return false;
    BIO_set_data(bio, this);
    // One BIO serves both directions; SSL_set_bio hands it to the SSL, so SSL_free in the
    // destructor releases it too.
    SSL_set_bio(m_pSsl, bio, bio);

    std::string name = host ? host : "";
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    in_addr address;
    // Only a dotted IPv4 string counts as an address; anything else is a host name, and an empty
    // one fails.
    if (inet_pton(AF_INET, name.c_str(), &address) == 1) {
        // An address is checked against the certificate's IP entries, and is no server name.
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_pSsl), name.c_str()) != 1)
            return false;
    } else {
        // A wildcard in the certificate then matches only as a whole leftmost label.
        SSL_set_hostflags(m_pSsl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (name.empty() || SSL_set_tlsext_host_name(m_pSsl, name.c_str()) != 1 ||
            SSL_set1_host(m_pSsl, name.c_str()) != 1)
            return false;
    }
    for (;;) {
        // Clearing the error queue before each call lets SSL_get_error judge this call alone.
        ERR_clear_error();
        int rc = SSL_connect(m_pSsl);
        if (rc == 1)
            break;
        if (!RetryAfter(rc, idleMs, deadline)) {
            ERR_clear_error();
            return false;
        }
    }
    // The verify result is checked again, and a peer certificate is required, before the stream
    // counts as connected.
    m_bConnected = SSL_get_verify_result(m_pSsl) == X509_V_OK && SSL_get0_peer_certificate(m_pSsl);
    return m_bConnected;
}

bool TlsStream::Write(const char* data, size_t length, int idleMs, Clock::time_point deadline) {
    if (!m_bConnected || m_bBroken)
        return false;
    size_t done = 0;
    while (done < length) {
        ERR_clear_error();
        size_t written = 0;
        // After a retry the same remaining range is passed again, because `done` only advances on
        // success.
        int rc = SSL_write_ex(m_pSsl, data + done, length - done, &written);
        if (rc == 1)
            done += written;
        else if (!RetryAfter(rc, idleMs, deadline))
            return false;
    }
    return true;
}

ssize_t TlsStream::Read(char* buffer, size_t size, int idleMs, Clock::time_point deadline) {
    if (!m_bConnected || m_bBroken)
        return kFailed;
    // SSL_read takes an int, so larger requests are capped at INT_MAX.
    int want = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    for (;;) {
        ERR_clear_error();
        int n = SSL_read(m_pSsl, buffer, want);
        if (n > 0)
            return n;
        int error = SSL_get_error(m_pSsl, n);
        if (error == SSL_ERROR_ZERO_RETURN)
            return kClosed;
        // Older OpenSSL reports a bare TCP close as SSL_ERROR_SYSCALL, which m_bPeerEof
        // identifies. Newer versions report it as SSL_ERROR_SSL with the reason tested below.
        // Either way the result is kTruncated.
        bool eof = error == SSL_ERROR_SYSCALL && m_bPeerEof;
#ifdef SSL_R_UNEXPECTED_EOF_WHILE_READING
        eof = eof || (error == SSL_ERROR_SSL &&
                      ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING);
#endif
        if (eof) {
            m_bBroken = true;
            ERR_clear_error();
            return kTruncated;
        }
        if (!RetryAfter(n, idleMs, deadline)) {
            ERR_clear_error();
            return kFailed;
        }
    }
}

void TlsStream::Shutdown() {
    // A single SSL_shutdown with its result ignored: it neither waits for the peer's close_notify
    // nor runs after a failure.
    if (m_bConnected && !m_bBroken) {
        ERR_clear_error();
        SSL_shutdown(m_pSsl);
        ERR_clear_error();
    }
}

} // namespace VOK::VOK_Network
