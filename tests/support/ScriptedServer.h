#pragma once
// A loopback HTTP peer whose bytes on the wire are exactly what a test scripts: it reads one
// request per connection, answers with the scripted bytes, and closes (or stalls, trickles for ever,
// or hangs up early).

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvpn::test {

class ScriptedServer {
public:
    struct Reply {
        std::string bytes;       // sent as they are
        int stallMs = 0;         // then silent this long before closing
        bool readRequest = true; // false: close at once, without reading
        int trickleMs = 0;       // then one more byte this often, until the client hangs up
    };

    // Each connection gets the next reply; the last one repeats.
    explicit ScriptedServer(std::vector<Reply> replies);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path = "") const;
    int Connections() const { return m_connections; }
    // The request bytes received on each connection.
    std::vector<std::string> Requests() const;

private:
    void Run();
    void Serve(int fd, const Reply& reply);

    std::vector<Reply> m_replies;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

} // namespace qvpn::test
