#pragma once
// A private D-Bus daemon started by a test: our own configuration, a path socket in a folder of the
// test (a file, so it is reachable from another network namespace too), and a policy that lets every
// local user of it own names and send anywhere.

#include "tests/support/ChildProcess.h"

#include <string>

namespace qvpn::test {

class DBusDaemon {
public:
    DBusDaemon() = default;
    ~DBusDaemon() { Stop(); }
    DBusDaemon(const DBusDaemon&) = delete;
    DBusDaemon& operator=(const DBusDaemon&) = delete;

    // Starts a bus of `type` ("system" or "session") with its files in `dir`; false, with the reason
    // in Error(), when it does not print its address within the deadline.
    bool Start(const std::string& dir, const std::string& type = "system");
    void Stop();
    // "unix:path=..." once started.
    const std::string& Address() const { return m_address; }
    const std::string& Error() const { return m_error; }

private:
    ChildProcess m_process;
    std::string m_address;
    std::string m_error;
};

} // namespace qvpn::test
