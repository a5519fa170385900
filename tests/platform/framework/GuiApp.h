#pragma once
// The Qt application of the GUI tests (offscreen unless the environment names a platform).

#include "platform/framework/WinUser.h"

#include <QApplication>

namespace qvpn::test {

QApplication* GuiApp();
// Processes pending events (posted messages, timers, repaints) for up to `ms` milliseconds.
void Pump(int ms = 0);
// A left click in the middle of the window's client area.
void Click(HWND hwnd);

} // namespace qvpn::test
