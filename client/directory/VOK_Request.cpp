#include "client/directory/VOK_Request.h"

#include "client/directory/ContentDecoder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace VOK::VOK_Network {

bool RequestBuffer::Append(const char* data, size_t length) {
    if (!m_pData || m_nLength + length + 1 > m_nCapacity) {
        size_t capacity = m_nCapacity ? m_nCapacity : 10;
        while (m_nLength + length + 1 > capacity)
            capacity *= 2;
        // realloc moves large blocks by remapping pages, not by copying them.
        char* grown = static_cast<char*>(realloc(m_pData, capacity));
        if (!grown)
            return false;
        m_pData = grown;
        m_nCapacity = capacity;
    }
    if (length)
        memcpy(m_pData + m_nLength, data, length);
    m_nLength += length;
    m_pData[m_nLength] = '\0';
    return true;
}

void RequestBuffer::Clear() {
    m_nLength = 0;
    if (m_pData)
        m_pData[0] = '\0';
}

bool RequestBuffer::Assign(const char* data, size_t length) {
    Clear();
    return Append(data, length);
}

void VOK_Request::SplitUrl(LPCSTR url, CString& scheme, CString& host, CString& path, int& port) {
    scheme.Empty();
    host.Empty();
    path.Empty();
    port = 80;
    std::string original = url ? url : "";
    std::string upper = original;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    size_t rest = 0;
    size_t colon = upper.find(':');
    if (colon != std::string::npos) {
        scheme = CString(upper.substr(0, colon < 19 ? colon : 19));
        rest = colon + 1;
    } else {
        scheme = "HTTP";
    }
    if (upper.compare(rest, 2, "//") == 0)
        rest += 2;
    size_t end = rest;
    while (end < upper.size()) {
        char c = upper[end];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '.' || c == ':'))
            break;
        ++end;
    }
    std::string hostPart = upper.substr(rest, end - rest);
    if (hostPart.size() > 255)
        hostPart.resize(255);
    path = CString(original.substr(end, 8191));
    size_t portColon = hostPart.find(':');
    if (portColon != std::string::npos) {
        port = atoi(hostPart.c_str() + portColon + 1);
        hostPart.resize(portColon);
    }
    host = CString(hostPart);
}

bool VOK_Request::WaitReadable(int socket) {
    pollfd p = {socket, POLLIN, 0};
    for (;;) {
        int rc = poll(&p, 1, m_nIdleTimeoutMs);
        if (rc > 0)
            return true;
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

int VOK_Request::Connect(const CString& host, int port) {
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.GetString(), nullptr, &hints, &found) != 0 || !found)
        return -1;
    sockaddr_in address;
    memcpy(&address, found->ai_addr, sizeof address);
    freeaddrinfo(found);
    address.sin_port = htons(static_cast<uint16_t>(port));

    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Connect without blocking so an address that swallows packets fails after the time-out.
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p = {fd, POLLOUT, 0};
        do
            rc = poll(&p, 1, m_nConnectTimeoutMs);
        while (rc < 0 && errno == EINTR);
        int error = 0;
        socklen_t length = sizeof error;
        rc = (rc == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) ? 0 : -1;
    }
    if (rc != 0) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, flags);
    return fd;
}

int VOK_Request::ReadResponse(int socket, RequestResult& result) {
    result.head.Clear();
    result.body.Clear();
    result.bodyLength = 0;
    int lineBytes = 0;
    for (;;) {
        if (!WaitReadable(socket))
            return 1;
        char c;
        ssize_t n = recv(socket, &c, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (!result.head.Append(&c, 1))
            return 1;
        if (c == '\n') {
            if (lineBytes == 0)
                break;
            lineBytes = 0;
        } else if (c != '\r') {
            ++lineBytes;
        }
    }
    char block[8191];
    for (;;) {
        if (!WaitReadable(socket))
            return 1;
        ssize_t n = recv(socket, block, sizeof block, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (!result.body.Append(block, static_cast<size_t>(n)))
            return 1;
    }
    std::string encoding = ContentEncodingOf(std::string_view(result.head.Data(), result.head.Length()));
    if (!encoding.empty() && result.body.Length() > 0) {
        std::string decoded;
        if (DecodeContent(encoding, std::string_view(result.body.Data(), result.body.Length()), decoded) &&
            !result.body.Assign(decoded.data(), decoded.size()))
            return 1;
    }
    if (result.body.Length() > 0x7FFFFFFF)
        return 1;
    result.bodyLength = static_cast<int>(result.body.Length());
    return 0;
}

int VOK_Request::Exchange(const char* bodyData, int bodyLength, LPCSTR url, LPCSTR extraHeader,
                          RequestResult& result) {
    CString scheme, host, path;
    int port = 80;
    SplitUrl(url, scheme, host, path, port);
    if (scheme != "HTTP")
        return 1;
    int fd = Connect(host, port);
    if (fd < 0)
        return 1;
    if (path.IsEmpty())
        path = "/";

    result.sentText.Clear();
    // A peer that has gone away must not end the process: MSG_NOSIGNAL instead of SIGPIPE.
    auto sendPart = [&](const char* data, size_t length, size_t recorded) {
        result.sentText.Append(data, recorded);
        size_t done = 0;
        while (done < length) {
            ssize_t n = send(fd, data + done, length - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
    };
    auto sendText = [&](const char* text) { sendPart(text, strlen(text), strlen(text)); };

    sendText(bodyData ? "POST " : "GET ");
    sendText(path.GetString());
    sendText(" HTTP/1.0\r\n");
    sendText("Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
             "application/msword, application/vnd.ms-powerpoint, */*\r\n");
    sendText("Accept-Language: en-us\r\n");
    sendText("Accept-Encoding: gzip, deflate\r\n");
    sendText("User-Agent: Mozilla/4.0\r\n");
    if (bodyLength != 0) {
        char line[64];
        snprintf(line, sizeof line, "Content-Length: %ld\r\n", static_cast<long>(bodyLength));
        sendText(line);
    }
    sendText("Host: ");
    sendText(host.GetString());
    sendText("\r\n");
    if (extraHeader && *extraHeader)
        sendText(extraHeader);
    sendText("\r\n");
    if (bodyData && bodyLength > 0) // the record is a text: it keeps the body up to its first NUL
        sendPart(bodyData, static_cast<size_t>(bodyLength),
                 strnlen(bodyData, static_cast<size_t>(bodyLength)));

    int rc = ReadResponse(fd, result);
    close(fd);
    return rc;
}

bool VOK_Request::Request(LPCSTR url, CString& body, CString& head, CString& content) {
    std::string buffer = body.GetString();
    RequestResult result;
    if (Exchange(buffer.data(), static_cast<int>(buffer.size()), url,
                 "Content-Type: application/x-www-form-urlencoded\r\n", result) != 0) {
        content = "ERROR";
        return false;
    }
    body = CString(result.sentText.Data());
    head = CString(result.head.Data());
    content = CString(result.body.Data(), result.bodyLength);
    return true;
}

} // namespace VOK::VOK_Network
