#pragma once
// A real X display for end-to-end tests: Xvfb on a display number it picks itself, with openbox as
// its window manager, and screenshots of it.

#include "tests/support/ChildProcess.h"

#include <string>
#include <vector>

namespace qvpn::test {

class XvfbDisplay {
public:
    // The screen's size and depth ("1024x768x24" unless set before Start).
    void SetScreen(const std::string& geometry) { m_screen = geometry; }
    // Starts Xvfb and waits until it names its display; false, with the reason in Error(), when not.
    bool Start(const std::string& logFolder);
    void Stop();
    // ":<number>", for DISPLAY.
    const std::string& Name() const { return m_name; }
    // The id of the first visible window whose title holds `title`, waited for up to `timeoutMs`; 0 when
    // none came.
    unsigned long WaitForWindow(const std::string& title, int timeoutMs);
    // The first visible window of process `pid` other than `besides` (0: any), activated so that key
    // presses reach it: a window manager under load may map a window, such as a message box, without
    // activating it. 0 when none came within `timeoutMs` or the process ended.
    unsigned long ActivateWindowOf(int pid, unsigned long besides, int timeoutMs);
    // Writes a PNG of the window (0: the whole screen) to `path`.
    bool Screenshot(const std::string& path, unsigned long window = 0);
    const std::string& Error() const { return m_error; }
    // Runs a program (xdotool, xprop, ...) on the display and waits for it; its output, or false when it
    // failed or did not end within `timeoutMs`.
    bool Run(const std::vector<std::string>& argv, std::string* output = nullptr, int timeoutMs = 20000);
    // The window's position on the root window and its size, as the X server has them.
    bool WindowGeometry(unsigned long window, int* x, int* y, int* width, int* height);

private:
    ChildProcess m_server;
    ChildProcess m_windowManager;
    std::string m_name;
    std::string m_screen = "1024x768x24";
    std::string m_log;
    std::string m_error;
};

// The width and height written in a PNG file's header; false when it is no PNG.
bool PngSize(const std::string& path, int* width, int* height);

} // namespace qvpn::test
