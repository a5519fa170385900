/*
 * Implements a small HTTP/1.0 client. Exchange splits the URL, resolves and connects, optionally
 * wraps the socket in a TlsStream, composes and sends the request, then has ReadResponse fill a
 * RequestResult. One deadline, fixed from the total time-out when Exchange starts, is passed to
 * resolving, connecting, sending and every read, while the connect and idle times bound each
 * single wait. ReadResponse reads up to the blank line ending the head, then body bytes until the
 * peer closes, capping both, and finally inflates an encoded body. Request wraps Exchange as a
 * form POST and copies the parts into CStrings; RequestBuffer, which holds each part, is
 * implemented here too.
 */
#include "client/directory/VOK_Request.h"

#include "client/directory/ContentDecoder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace VOK::VOK_Network {

bool RequestBuffer::Append(const char* data, size_t length) {
    // The `!m_pData` case makes even an empty append allocate. Capacity starts at 10 and doubles
    // until content, new bytes and NUL fit: appending 25 bytes to an empty buffer goes 10, 20, 40
    // and allocates 40.
    if (!m_pData || m_nLength + length + 1 > m_nCapacity) {
        size_t capacity = m_nCapacity ? m_nCapacity : 10;
        while (m_nLength + length + 1 > capacity)
            capacity *= 2;
        // realloc moves large blocks by remapping pages, not by copying them.
        char* grown = static_cast<char*>(realloc(m_pData, capacity));
        // A failed realloc leaves the old block in place, so the buffer keeps its content.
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
    // The allocation is kept for reuse; only the length and the terminator are reset.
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
    // The first colon anywhere is taken as the end of the scheme; the scheme is capped at 19
    // characters.
    size_t colon = upper.find(':');
    if (colon != std::string::npos) {
        scheme = CString(upper.substr(0, colon < 19 ? colon : 19));
        rest = colon + 1;
    } else {
        scheme = "HTTP";
    }
    if (scheme == "HTTPS")
        port = 443;
    if (upper.compare(rest, 2, "//") == 0)
        rest += 2;
    size_t end = rest;
    // The host run is letters, digits, '-', '.' and ':'; the first other character starts the
    // path.
    while (end < upper.size()) {
        char c = upper[end];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '.' || c == ':'))
            break;
        ++end;
    }
    std::string hostPart = upper.substr(rest, end - rest);
    // The host is capped at 255 characters and the path at 8191.
    if (hostPart.size() > 255)
        hostPart.resize(255);
    path = CString(original.substr(end, 8191));
    size_t portColon = hostPart.find(':');
    if (portColon != std::string::npos) {
        // atoi yields 0 for a port that has no digits.
        port = atoi(hostPart.c_str() + portColon + 1);
        hostPart.resize(portColon);
    }
    host = CString(hostPart);
}

namespace {

// Where the head ends in `data`: the offset after the LF of its first line without text, or npos.
// `lineHasText` carries, across blocks, whether the current line has a byte other than CR.
size_t HeadEnd(const char* data, size_t length, bool& lineHasText) {
    // For the block "HTTP/1.0 200 OK\r\n\r\nabc" the first line has text and the second holds only
    // "\r", so the result is 19 and the body starts at "abc". Because lineHasText persists, a "\r"
    // ending one block and a "\n" starting the next still end the head.
    size_t pos = 0;
    while (pos < length) {
        const void* lf = memchr(data + pos, '\n', length - pos);
        size_t stop = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) : length;
        for (size_t i = pos; !lineHasText && i < stop; ++i)
            lineHasText = data[i] != '\r';
        if (!lf)
            return std::string::npos;
        if (!lineHasText)
            return stop + 1;
        lineHasText = false;
        pos = stop + 1;
    }
    return std::string::npos;
}

// True when `head` has a Content-Length line whose value is `length`.
bool AnnouncedLengthIs(std::string_view head, size_t length) {
    static const std::string_view kName = "content-length:";
    // The first Content-Length line decides. The status line never matches, since it does not
    // begin with the name.
    for (size_t start = 0; start < head.size();) {
        size_t end = head.find('\n', start);
        std::string_view line = head.substr(start, end == std::string_view::npos ? end : end - start);
        bool match = line.size() > kName.size();
        for (size_t i = 0; match && i < kName.size(); ++i)
            match = (line[i] >= 'A' && line[i] <= 'Z' ? line[i] + ('a' - 'A') : line[i]) == kName[i];
        if (match) {
            size_t i = kName.size(), value = 0, digits = 0;
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            // At most 12 digits are read; a 13th leaves i short of the line's end, so the check
            // fails. "Content-Length: 1234\r" matches 1234, but "12x" matches nothing.
            for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 12; ++i, ++digits)
                value = value * 10 + static_cast<size_t>(line[i] - '0');
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            return digits > 0 && i == line.size() && value == length;
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return false;
}

int MsLeft(std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// The name's first IPv4 address, resolved in the background so that a resolver that does not answer
// cannot hold the request past its deadline.
bool Resolve(const CString& host, std::chrono::steady_clock::time_point deadline, sockaddr_in& address) {
    struct Lookup {
        std::string name;
        addrinfo hints = {};
        gaicb request = {};
    };
    // The lookup lives on the heap because the asynchronous resolver may still write into it after
    // this function returns.
    auto* lookup = new Lookup;
    lookup->name = host.GetString();
    lookup->hints.ai_family = AF_INET;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->request.ar_name = lookup->name.c_str();
    lookup->request.ar_request = &lookup->hints;
    gaicb* list[1] = {&lookup->request};
    if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
        delete lookup;
        return false;
    }
    for (;;) {
        int left = MsLeft(deadline);
        // The remaining time becomes a timespec: 2350 ms gives {2, 350000000}.
        timespec wait = {left / 1000, (left % 1000) * 1000000L};
        // With no time left, EAI_AGAIN is assumed without calling gai_suspend, which leads to the
        // cancel below.
        int rc = left > 0 ? gai_suspend(list, 1, &wait) : EAI_AGAIN;
        if (rc == EAI_INTR)
            continue;
        // Any state other than in progress, success or failure, ends the wait and is judged below.
        if (gai_error(&lookup->request) != EAI_INPROGRESS)
            break;
        if (rc == EAI_AGAIN) {
            int cancel = gai_cancel(&lookup->request);
            // EAI_ALLDONE means the lookup finished meanwhile, so its result is read. EAI_CANCELED
            // means the resolver no longer touches the block, so it is freed.
            if (cancel == EAI_ALLDONE)
                break;
            if (cancel == EAI_CANCELED)
                delete lookup;
            // else it still runs in the resolver's thread, which goes on writing into it: let it be
            return false;
        }
    }
    addrinfo* found = lookup->request.ar_result;
    // Only the first entry is used, and only when its address is at least a sockaddr_in long.
    bool ok = gai_error(&lookup->request) == 0 && found && found->ai_addrlen >= sizeof address;
    if (ok)
        memcpy(&address, found->ai_addr, sizeof address);
    if (found)
        freeaddrinfo(found);
    delete lookup;
    return ok;
}

} // namespace

int VOK_Request::Connect(const CString& host, int port, Clock::time_point deadline) {
    sockaddr_in address;
    if (!Resolve(host, deadline, address))
        return -1;
    address.sin_port = htons(static_cast<uint16_t>(port));

    // Non-blocking throughout: every wait on the peer is bounded by the time-outs.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // A non-blocking connect normally answers EINPROGRESS. Writability then marks the end of the
    // attempt, and SO_ERROR tells whether it succeeded.
    if (rc != 0 && errno == EINPROGRESS) {
        int error = 0;
        socklen_t length = sizeof error;
        rc = (TlsStream::Wait(fd, POLLOUT, m_nConnectTimeoutMs, deadline) &&
              getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                 ? 0
                 : -1;
    }
    // A failed or timed-out connect closes the descriptor, so the caller only ever receives an
    // open socket or -1.
    if (rc != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A peer that has gone away must not end the process: MSG_NOSIGNAL instead of SIGPIPE. Failures
// are not reported; the response read then fails.
void VOK_Request::Send(int socket, const char* data, size_t length, Clock::time_point deadline) {
    size_t done = 0;
    // Partial sends advance `done`. EAGAIN waits for writability within the idle time and
    // deadline, while a zero return or any other error stops silently.
    while (done < length) {
        ssize_t n = send(socket, data + done, length - done, MSG_NOSIGNAL);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ||
                 !TlsStream::Wait(socket, POLLOUT, m_nIdleTimeoutMs, deadline))
            return;
    }
}

int VOK_Request::ReadResponse(int socket, RequestResult& result) {
    // Called without TLS, this entry point sets its own deadline from the total time-out.
    return ReadResponse(socket, nullptr, result, Clock::now() + std::chrono::milliseconds(m_nTotalTimeoutMs));
}

ssize_t VOK_Request::Receive(int socket, TlsStream* tls, char* buffer, size_t size,
                             Clock::time_point deadline, bool& truncated) {
    if (tls) {
        ssize_t n = tls->Read(buffer, size, m_nIdleTimeoutMs, deadline);
        // On the TLS path kTruncated becomes 0, ending the read like a close while the flag
        // records it, and kFailed stays -1.
        truncated = n == TlsStream::kTruncated;
        return truncated ? 0 : n;
    }
    for (;;) {
        // On the plain path, a wait that times out is the only -1.
        if (!TlsStream::Wait(socket, POLLIN, m_nIdleTimeoutMs, deadline))
            return -1;
        ssize_t n = recv(socket, buffer, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        return n < 0 ? 0 : n; // a receive error ends the response like a close
    }
}

int VOK_Request::ReadResponse(int socket, TlsStream* tls, RequestResult& result, Clock::time_point deadline) {
    result.head.Clear();
    result.body.Clear();
    result.bodyLength = 0;
    // Each block is read into an 8191-byte stack array.
    char block[8191];
    bool lineHasText = false;
    bool closed = false;
    bool truncated = false;
    for (;;) {
        ssize_t n = Receive(socket, tls, block, sizeof block, deadline, truncated);
        if (n < 0)
            return 1;
        if (n == 0) {
            // A connection closed before the blank line leaves everything received as head and the
            // body empty.
            closed = true; // the head ends with the connection
            break;
        }
        size_t end = HeadEnd(block, static_cast<size_t>(n), lineHasText);
        // The bytes up to and including the blank line go to the head; the rest of the same block
        // starts the body.
        size_t headBytes = end == std::string::npos ? static_cast<size_t>(n) : end;
        // The head cap is checked before appending, so a head over 64 KB fails at once.
        if (result.head.Length() + headBytes > kMaxHead || !result.head.Append(block, headBytes))
            return 1;
        if (end != std::string::npos) {
            if (!result.body.Append(block + end, static_cast<size_t>(n) - end))
                return 1;
            break;
        }
    }
    while (!closed) {
        ssize_t n = Receive(socket, tls, block, sizeof block, deadline, truncated);
        if (n < 0)
            return 1;
        if (n == 0)
            break;
        if (result.body.Length() + static_cast<size_t>(n) > kMaxBody ||
            !result.body.Append(block, static_cast<size_t>(n)))
            return 1;
    }
    std::string_view head(result.head.Data(), result.head.Length());
    // Without close_notify, whoever sits on the path may have cut the response short: only a body
    // whose announced length arrived whole is taken.
    if (truncated && !AnnouncedLengthIs(head, result.body.Length()))
        return 1;
    std::string encoding = ContentEncodingOf(head);
    if (!encoding.empty() && result.body.Length() > 0) {
        std::string decoded;
        DecodeResult decoding = DecodeContent(
            encoding, std::string_view(result.body.Data(), result.body.Length()), decoded, kMaxBody);
        if (decoding == DecodeResult::TooLarge)
            return 1;
        // Undecodable is not a failure: the raw body stays as received, and only a Decoded result
        // replaces it.
        if (decoding == DecodeResult::Decoded && !result.body.Assign(decoded.data(), decoded.size()))
            return 1;
    }
    static_assert(kMaxBody < 0x7FFFFFFF, "the body length is a 32-bit count");
    // bodyLength is set only on success; on any failure return it stays 0 from the reset above.
    result.bodyLength = static_cast<int>(result.body.Length());
    return 0;
}

int VOK_Request::Exchange(const char* bodyData, int bodyLength, LPCSTR url, LPCSTR extraHeader,
                          RequestResult& result) {
    // Every later stage shares this one deadline, so the whole exchange ends within the total
    // time-out.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_nTotalTimeoutMs);
    CString scheme, host, path;
    int port = 80;
    SplitUrl(url, scheme, host, path, port);
    bool secure = scheme == "HTTPS";
    // Any scheme other than HTTP or HTTPS fails before a connection is opened.
    if (scheme != "HTTP" && !secure)
        return 1;
    int fd = Connect(host, port, deadline);
    if (fd < 0)
        return 1;
    std::optional<TlsStream> tls;
    if (secure) {
        tls.emplace(fd);
        if (!tls->Handshake(host.GetString(), m_nIdleTimeoutMs, deadline)) {
            tls.reset();
            close(fd);
            return 1;
        }
    }
    if (path.IsEmpty())
        path = "/";

    // In the clear every part goes out as soon as it is composed; inside TLS the same bytes go out
    // together, so that they do not cost a record each.
    result.sentText.Clear();
    std::string wire;
    // `recorded` bytes go into sentText, while `length` bytes go out on the wire.
    auto sendPart = [&](const char* data, size_t length, size_t recorded) {
        result.sentText.Append(data, recorded);
        if (secure)
            wire.append(data, length);
        else
            Send(fd, data, length, deadline);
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
        // The line is built in a 64-byte buffer, which fits any value a long can take.
        snprintf(line, sizeof line, "Content-Length: %ld\r\n", static_cast<long>(bodyLength));
        sendText(line);
    }
    sendText("Host: ");
    sendText(host.GetString());
    sendText("\r\n");
    if (extraHeader && *extraHeader)
        sendText(extraHeader);
    sendText("\r\n");
    // Only non-empty body data is sent; a null bodyData still yields the GET line above.
    if (bodyData && bodyLength > 0) // the record is a text: it keeps the body up to its first NUL
        sendPart(bodyData, static_cast<size_t>(bodyLength),
                 strnlen(bodyData, static_cast<size_t>(bodyLength)));

    int rc = 1;
    // In the clear every part has already gone out; with TLS the whole request goes in one Write,
    // and a failed write skips the read.
    if (!secure || tls->Write(wire.data(), wire.size(), m_nIdleTimeoutMs, deadline))
        rc = ReadResponse(fd, secure ? &*tls : nullptr, result, deadline);
    // close_notify is sent only after a response was read successfully.
    if (secure && rc == 0)
        tls->Shutdown();
    // The TlsStream, whose BIO uses fd, is destroyed before the descriptor is closed.
    tls.reset();
    close(fd);
    return rc;
}

bool VOK_Request::Request(LPCSTR url, CString& body, CString& head, CString& content) {
    // The body is copied into a std::string so the data passed to Exchange has an explicit length.
    std::string buffer = body.GetString();
    RequestResult result;
    if (Exchange(buffer.data(), static_cast<int>(buffer.size()), url,
                 "Content-Type: application/x-www-form-urlencoded\r\n", result) != 0) {
        content = "ERROR";
        return false;
    }
    // `body` is replaced by the request as recorded, which ends at the body's first NUL.
    body = CString(result.sentText.Data());
    head = CString(result.head.Data());
    // The body is copied with bodyLength given explicitly instead of relying on its NUL
    // terminator.
    content = CString(result.body.Data(), result.bodyLength);
    return true;
}

} // namespace VOK::VOK_Network
