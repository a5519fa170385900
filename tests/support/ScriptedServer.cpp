/*
 * Serves a script of raw replies on a loopback port chosen by the kernel. A single thread accepts
 * connections one at a time. Connection n gets replies[n], or the last reply once the script runs
 * out, and every request is recorded under m_mutex. A wake pipe ends the thread and cuts short
 * stalls and trickles.
 */
#include "tests/support/ScriptedServer.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvpn::test {

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads back.
ScriptedServer::ScriptedServer(std::vector<Reply> replies) : m_replies(std::move(replies)) {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listen, 16) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        abort();
    m_port = ntohs(address.sin_port);
    if (pipe(m_wake) != 0)
        abort();
    m_thread = std::thread([this] { Run(); });
}

// A byte on the wake pipe makes every poll in Run and Serve return, so join cannot hang on a
// stalled reply.
ScriptedServer::~ScriptedServer() {
    if (write(m_wake[1], "x", 1) < 0)
        perror("write");
    m_thread.join();
    close(m_listen);
    close(m_wake[0]);
    close(m_wake[1]);
}

std::string ScriptedServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/" + path;
}

std::vector<std::string> ScriptedServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void ScriptedServer::Run() {
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        // The wake pipe is checked first, so a waiting connection is not served once shutdown has
        // begun.
        if (fds[1].revents)
            return;
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // m_replies must not be empty. With two replies, the third and later connections all get
        // replies[1].
        size_t index = static_cast<size_t>(m_connections++);
        Serve(fd, m_replies[index < m_replies.size() ? index : m_replies.size() - 1]);
        close(fd);
    }
}

void ScriptedServer::Serve(int fd, const Reply& reply) {
    std::string request;
    if (reply.readRequest) {
        char buffer[65536];
        size_t expected = std::string::npos;
        // Reading stops at the header end plus the Content-Length body: headers ending at 96 with
        // Content-Length 10 give 96 + 4 + 10 = 110 bytes. It also stops after 5 s of silence or on
        // close.
        while (request.size() < expected) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0)
                break;
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
            size_t end = request.find("\r\n\r\n");
            if (end != std::string::npos && expected == std::string::npos) {
                // The header is matched case-sensitively, with exactly one space. Only a match
                // before the blank line counts.
                size_t at = request.find("Content-Length: ");
                size_t body = (at != std::string::npos && at < end)
                                  ? strtoul(request.c_str() + at + 16, nullptr, 10)
                                  : 0;
                expected = end + 4 + body;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // One entry per connection, empty when the request is not read.
        m_requests.push_back(request);
    }
    size_t done = 0;
    while (done < reply.bytes.size()) {
        // MSG_NOSIGNAL turns a hung-up peer into an error instead of SIGPIPE.
        ssize_t n = send(fd, reply.bytes.data() + done, reply.bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (reply.stallMs > 0) { // silent until the time is up, the client hangs up, or the test ends
        pollfd p[2] = {{m_wake[0], POLLIN, 0}, {fd, POLLRDHUP, 0}};
        poll(p, 2, reply.stallMs);
    }
    // The pace is the hostile part: a byte just before the client would call the peer silent, so
    // only its total deadline can end the request.
    while (reply.trickleMs > 0) {
        pollfd p[2] = {{m_wake[0], POLLIN, 0}, {fd, POLLRDHUP, 0}};
        // A nonzero poll means the wake pipe or a hangup, and either ends the reply.
        if (poll(p, 2, reply.trickleMs) != 0 || send(fd, "a", 1, MSG_NOSIGNAL) != 1)
            return; // the client hung up, or the test ends
    }
}

} // namespace qvpn::test
