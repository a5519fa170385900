#pragma once
// VOK_Request: the client's own HTTP/1.0 client on stream sockets. One request, the whole response
// read until the server closes, handed back split into head and body. An https URL speaks the same
// bytes inside TLS (TlsStream), with the server's certificate and name verified.

#include "client/directory/RequestResult.h"
#include "client/directory/TlsStream.h"
#include "platform/base/String.h"

#include <chrono>
#include <cstddef>

namespace VOK::VOK_Network {

class VOK_Request {
public:
    // A service that cannot be reached, goes silent or trickles fails after these times instead of
    // freezing the caller: the whole request, done or failed, ends within the total.
    static const int kConnectTimeoutMs = 5000;
    static const int kIdleTimeoutMs = 10000;
    static const int kTotalTimeoutMs = 15000;
    // A server list or a version text is a few KB; anything far larger is refused as a failure.
    static const size_t kMaxHead = 64 * 1024;
    static const size_t kMaxBody = 16 * 1024 * 1024; // as received and as decoded

    explicit VOK_Request(int connectTimeoutMs = kConnectTimeoutMs, int idleTimeoutMs = kIdleTimeoutMs,
                         int totalTimeoutMs = kTotalTimeoutMs)
        : m_nConnectTimeoutMs(connectTimeoutMs), m_nIdleTimeoutMs(idleTimeoutMs),
          m_nTotalTimeoutMs(totalTimeoutMs) {}
    virtual ~VOK_Request() = default;

    // POSTs `body` to `url`. On success `body` gets the request as sent, `head` the response head
    // and `content` the body; on failure only `content` is written, with "ERROR".
    bool Request(LPCSTR url, CString& body, CString& head, CString& content);

    // One exchange: a GET when bodyData is null, else a POST. 0 on success, 1 on failure.
    int Exchange(const char* bodyData, int bodyLength, LPCSTR url, LPCSTR extraHeader, RequestResult& result);

    static void SplitUrl(LPCSTR url, CString& scheme, CString& host, CString& path, int& port);

    // Reads a response from a connected socket into result.head and result.body, decoding a gzip or
    // deflate body. 0 when the peer closed (or failed), 1 when it went silent, ran out of time,
    // passed a cap, or memory ran out.
    int ReadResponse(int socket, RequestResult& result);

private:
    using Clock = std::chrono::steady_clock;

    int Connect(const CString& host, int port, Clock::time_point deadline);
    void Send(int socket, const char* data, size_t length, Clock::time_point deadline);
    // Over `tls` when given, else over the plain socket.
    int ReadResponse(int socket, TlsStream* tls, RequestResult& result, Clock::time_point deadline);
    // The next bytes: a count, 0 when the response ended, -1 when it failed.
    ssize_t Receive(int socket, TlsStream* tls, char* buffer, size_t size, Clock::time_point deadline,
                    bool& truncated);

    int m_nConnectTimeoutMs;
    int m_nIdleTimeoutMs;
    int m_nTotalTimeoutMs;
};

} // namespace VOK::VOK_Network
