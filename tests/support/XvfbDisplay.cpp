/*
 * Runs a virtual X display for tests. Start launches Xvfb, learns the display it picked through a
 * pipe, then starts openbox and waits until it has claimed the root window. The other methods each
 * run one X tool as a child with DISPLAY set, send its output to a file next to the Xvfb log, and
 * kill it after a deadline. PngSize reads an image's size from its PNG header.
 */
#include "tests/support/XvfbDisplay.h"

#include "tests/support/TestFiles.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <unistd.h>

namespace qvpn::test {

bool XvfbDisplay::Start(const std::string& logFolder) {
    m_log = logFolder + "/xvfb.log";
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0) {
        m_error = "pipe failed";
        return false;
    }
    ChildOptions options;
    options.outputPath = m_log;
    // Xvfb is told to write the display number to descriptor 3, and the pipe's write end is handed
    // to the child through passFd.
    options.passFd = pipe[1];
    // -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
    bool started = m_server.Start(
        {"Xvfb", "-displayfd", "3", "-screen", "0", m_screen, "-nolisten", "tcp", "-noreset"}, options);
    // The parent closes its own write end. Then, if Xvfb dies, read sees end of file instead of
    // waiting out the 15-second poll.
    close(pipe[1]);
    if (!started) {
        close(pipe[0]);
        m_error = m_server.Error() + " (tools/setup.sh installs xvfb)";
        return false;
    }
    std::string number;
    // Reads one byte at a time up to the newline. A timeout, end of file or read error ends the
    // number where it stands; for example, "99\n" gives the display ":99".
    for (;;) {
        pollfd p = {pipe[0], POLLIN, 0};
        int n = poll(&p, 1, 15000);
        if (n < 0 && errno == EINTR)
            continue;
        char c;
        if (n <= 0 || read(pipe[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(pipe[0]);
    if (number.empty()) {
        m_error = "Xvfb named no display: " + ReadFile(m_log);
        m_server.Kill();
        return false;
    }
    m_name = ":" + number;
    ChildOptions wm;
    wm.env = {{"DISPLAY", m_name}};
    wm.outputPath = logFolder + "/openbox.log";
    // Failing to start openbox is not an error; Start still returns true with the bare display.
    if (!m_windowManager.Start({"openbox", "--sm-disable"}, wm)) { // a desktop without one still works
        m_windowManager.Kill();
        return true;
    }
    // A window mapped while the manager is still taking over the screen can stay unmapped for good:
    // wait until it has put up its check window on the root.
    for (int attempt = 0; attempt < 2000 && m_windowManager.Running(); ++attempt) {
        std::string out;
        if (Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &out) &&
            out.find("window id") != std::string::npos)
            return true;
    }
    m_error = "openbox did not take over the screen: " + ReadFile(logFolder + "/openbox.log");
    return false;
}

void XvfbDisplay::Stop() {
    m_windowManager.Stop();
    m_server.Stop();
}

unsigned long XvfbDisplay::WaitForWindow(const std::string& title, int timeoutMs) {
    std::string out = m_log + ".search";
    // The output file is removed first, so a result from an earlier search cannot be read back.
    unlink(out.c_str());
    ChildProcess search;
    ChildOptions options;
    options.env = {{"DISPLAY", m_name}};
    options.outputPath = out;
    // --sync makes xdotool wait until such a window exists.
    if (!search.Start({"xdotool", "search", "--sync", "--onlyvisible", "--name", title}, options))
        return 0;
    if (!search.Wait(timeoutMs)) {
        search.Kill();
        return 0;
    }
    // Only the leading number is parsed, so with several matches this is the first window xdotool
    // printed; it gives 0 when nothing parses.
    return strtoul(ReadFile(out).c_str(), nullptr, 10);
}

bool XvfbDisplay::Screenshot(const std::string& path, unsigned long window) {
    ChildProcess shot;
    ChildOptions options;
    options.env = {{"DISPLAY", m_name}};
    options.outputPath = m_log + ".import";
    std::string which = window ? std::to_string(window) : std::string("root");
    if (!shot.Start({"import", "-display", m_name, "-window", which, path}, options))
        return false;
    if (!shot.Wait(20000)) {
        shot.Kill();
        return false;
    }
    return shot.Status() == 0;
}

bool XvfbDisplay::Run(const std::vector<std::string>& argv, std::string* output, int timeoutMs) {
    std::string out = m_log + ".run";
    unlink(out.c_str());
    ChildProcess program;
    ChildOptions options;
    options.env = {{"DISPLAY", m_name}};
    options.outputPath = out;
    if (!program.Start(argv, options))
        return false;
    if (!program.Wait(timeoutMs)) {
        program.Kill();
        return false;
    }
    if (output)
        *output = ReadFile(out);
    return program.Status() == 0;
}

unsigned long XvfbDisplay::ActivateWindowOf(int pid, unsigned long besides, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // kill with signal 0 only tests that the process still exists, so the loop ends when the
    // process is gone or at the deadline.
    while (std::chrono::steady_clock::now() < deadline && kill(pid, 0) == 0) {
        std::string ids;
        if (!Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, &ids))
            continue; // none yet
        std::istringstream list(ids);
        // Activates the first listed window other than `besides`, and returns its id only if the
        // activation succeeded.
        for (unsigned long id; list >> id;)
            if (id != besides)
                return Run({"xdotool", "windowactivate", "--sync", std::to_string(id)}) ? id : 0;
    }
    return 0;
}

bool XvfbDisplay::WindowGeometry(unsigned long window, int* x, int* y, int* width, int* height) {
    std::string out;
    if (!Run({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)}, &out))
        return false;
    int found = 0;
    size_t at = 0;
    // --shell prints KEY=VALUE lines. X, Y, WIDTH and HEIGHT each fill their slot and other keys
    // are skipped, so the result is true only when four slots were filled.
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        int value = atoi(line.c_str() + eq + 1);
        int* slot = key == "X"        ? x
                    : key == "Y"      ? y
                    : key == "WIDTH"  ? width
                    : key == "HEIGHT" ? height
                                      : nullptr;
        if (slot) {
            *slot = value;
            ++found;
        }
    }
    return found == 4;
}

bool PngSize(const std::string& path, int* width, int* height) {
    std::string head = ReadFile(path).substr(0, 24);
    // The first 24 bytes hold the 8-byte PNG signature and the IHDR chunk's length and type,
    // followed by the width and height.
    if (head.size() < 24 || head.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || head.compare(12, 4, "IHDR") != 0)
        return false;
    // Reads the four bytes at `at` as a big-endian number, the byte order PNG uses.
    auto be32 = [&](size_t at) {
        return (static_cast<unsigned char>(head[at]) << 24) |
               (static_cast<unsigned char>(head[at + 1]) << 16) |
               (static_cast<unsigned char>(head[at + 2]) << 8) | static_cast<unsigned char>(head[at + 3]);
    };
    *width = be32(16);
    *height = be32(20);
    return true;
}

} // namespace qvpn::test
