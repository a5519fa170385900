#pragma once
// TlsStream: TLS 1.2 or newer over a connected non-blocking socket, for VOK_Request. The server's
// chain is verified against OpenSSL's default trust store (so SSL_CERT_FILE and SSL_CERT_DIR apply)
// and its name, or its address for an IP literal, checked; nothing turns that off. Every wait on
// the peer, the handshake's included, is bounded by an idle time and an overall deadline.

#include <chrono>
#include <cstddef>
#include <sys/types.h>

typedef struct ssl_st SSL;

namespace VOK::VOK_Network {

class TlsStream {
public:
    using Clock = std::chrono::steady_clock;

    // What Read returns besides a byte count.
    static const ssize_t kClosed = 0;     // the peer ended the stream properly (close_notify)
    static const ssize_t kFailed = -1;    // a TLS error, a dead connection or a time-out
    static const ssize_t kTruncated = -2; // the connection ended without close_notify

    // Takes the socket for its life but does not close it.
    explicit TlsStream(int socket) : m_nSocket(socket) {}
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    // Handshakes as a client of `host` (a name, or a dotted IPv4 address). False on any failure,
    // a certificate that does not verify included.
    bool Handshake(const char* host, int idleMs, Clock::time_point deadline);
    // Writes all of `data`; false when the stream failed or went silent.
    bool Write(const char* data, size_t length, int idleMs, Clock::time_point deadline);
    // Up to `size` bytes, or kClosed, kFailed or kTruncated.
    ssize_t Read(char* buffer, size_t size, int idleMs, Clock::time_point deadline);
    // Says close_notify if that can go out at once; the socket stays open.
    void Shutdown();

    // Waits until `socket` is ready for `events`, for at most `timeoutMs` and never past `deadline`.
    static bool Wait(int socket, short events, int timeoutMs, Clock::time_point deadline);

private:
    // After an OpenSSL call returned `rc`: true when it is to be tried again (after waiting).
    bool RetryAfter(int rc, int idleMs, Clock::time_point deadline);

    friend struct TlsSocketBio;

    int m_nSocket;
    SSL* m_pSsl = nullptr;
    bool m_bConnected = false; // the handshake succeeded and the peer verified
    bool m_bBroken = false;    // a failure after which OpenSSL must not be called on it again
    bool m_bPeerEof = false;   // the socket reported the end of the connection
};

} // namespace VOK::VOK_Network
