// The response reading of VOK_Request on any bytes from the peer, through a socket pair.
#include "client/directory/VOK_Request.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        abort();
    // The peer writes on its own thread because send can block once the socket buffer fills, while
    // this thread is the one reading. After all bytes are sent it shuts down writing, so the
    // reader sees end of stream instead of waiting.
    std::thread peer([&] {
        size_t done = 0;
        while (done < size) {
            // MSG_NOSIGNAL turns a closed reader into an error return instead of a SIGPIPE that
            // would end the fuzzer.
            ssize_t n = send(pair[1], data + done, size - done, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        shutdown(pair[1], SHUT_WR);
    });
    VOK::VOK_Network::VOK_Request request(1000, 5000);
    VOK::VOK_Network::RequestResult result;
    int rc = request.ReadResponse(pair[0], result);
    peer.join();
    close(pair[0]);
    close(pair[1]);
    if (rc != 0)
        return 0;
    std::string head(result.head.Data(), result.head.Length());
    std::string body(result.body.Data(), result.body.Length());
    // The body must be zero-terminated one byte past its reported length.
    if (result.bodyLength != static_cast<int>(body.size()) || result.body.Data()[body.size()] != '\0')
        abort();
    // Unless the body was inflated, head and body are exactly the bytes sent.
    if (head.size() > size || memcmp(head.data(), data, head.size()) != 0)
        abort();
    // The bytes after the head. For example, 30 bytes sent with a 20-byte head leave 10 bytes that
    // a body without Content-Encoding must equal.
    std::string rest(reinterpret_cast<const char*>(data) + head.size(), size - head.size());
    // Header names are lowercased so the Content-Encoding check ignores case.
    std::string lower = head;
    for (char& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (lower.find("content-encoding:") == std::string::npos && body != rest)
        abort();
    return 0;
}
