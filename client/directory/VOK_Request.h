#pragma once
// VOK_Request: the client's own HTTP/1.0 client on stream sockets. One request, the whole response
// read until the server closes, handed back split into head and body.

#include "client/directory/RequestResult.h"
#include "platform/base/String.h"

namespace VOK::VOK_Network {

class VOK_Request {
public:
    // A service that cannot be reached or goes silent fails after these times instead of freezing
    // the caller.
    static const int kConnectTimeoutMs = 5000;
    static const int kIdleTimeoutMs = 10000;

    explicit VOK_Request(int connectTimeoutMs = kConnectTimeoutMs, int idleTimeoutMs = kIdleTimeoutMs)
        : m_nConnectTimeoutMs(connectTimeoutMs), m_nIdleTimeoutMs(idleTimeoutMs) {}
    virtual ~VOK_Request() = default;

    // POSTs `body` to `url`. On success `body` gets the request as sent, `head` the response head
    // and `content` the body; on failure only `content` is written, with "ERROR".
    bool Request(LPCSTR url, CString& body, CString& head, CString& content);

    // One exchange: a GET when bodyData is null, else a POST. 0 on success, 1 on failure.
    int Exchange(const char* bodyData, int bodyLength, LPCSTR url, LPCSTR extraHeader, RequestResult& result);

    static void SplitUrl(LPCSTR url, CString& scheme, CString& host, CString& path, int& port);

    // Reads a response from a connected socket into result.head and result.body, decoding a gzip or
    // deflate body. 0 when the peer closed (or failed), 1 when it went silent or memory ran out.
    int ReadResponse(int socket, RequestResult& result);

private:
    int Connect(const CString& host, int port);
    bool WaitReadable(int socket);

    int m_nConnectTimeoutMs;
    int m_nIdleTimeoutMs;
};

} // namespace VOK::VOK_Network
