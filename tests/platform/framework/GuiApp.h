#pragma once
// The Qt application of the GUI tests (offscreen unless the environment names a platform).

#include <QApplication>

namespace qvpn::test {

QApplication* GuiApp();
// Processes pending events (posted messages, timers, repaints) for up to `ms` milliseconds.
void Pump(int ms = 0);

} // namespace qvpn::test
