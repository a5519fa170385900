/*
 * Runs a private dbus-daemon for a test. Start writes its configuration into `dir` and launches it
 * with output going to bus.log. It then waits until the log shows an address, and only then
 * records Address. Stop ends the process if it still runs.
 */
#include "tests/support/DBusDaemon.h"

#include "tests/support/TestFiles.h"
#include "tests/support/Waiting.h"

namespace qvpn::test {

bool DBusDaemon::Start(const std::string& dir, const std::string& type) {
    std::string socket = dir + "/bus";
    WriteFile(dir + "/bus.conf",
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>" +
                  type + "</type><listen>unix:path=" + socket +
                  "</listen><auth>EXTERNAL</auth>"
                  "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\" "
                  "eavesdrop=\"true\"/>"
                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    ChildOptions options;
    options.outputPath = dir + "/bus.log";
    // --nofork keeps the daemon as our direct child, so ChildProcess can wait for it and stop it.
    // --print-address puts the address in bus.log.
    if (!m_process.Start({"dbus-daemon", "--config-file=" + dir + "/bus.conf", "--nofork", "--print-address"},
                         options)) {
        m_error = m_process.Error() + " (the package dbus is needed)";
        return false;
    }
    // dbus-daemon prints its address once it accepts connections.
    if (!WaitForText(dir + "/bus.log", "unix:path=", 10000, m_process.Pid())) {
        m_error = "dbus-daemon did not start: " + ReadFile(dir + "/bus.log");
        return false;
    }
    m_address = "unix:path=" + socket;
    return true;
}

void DBusDaemon::Stop() {
    if (m_process.Running())
        m_process.Stop();
}

} // namespace qvpn::test
