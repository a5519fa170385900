#pragma once
// The Qt application of the GUI tests (offscreen unless the environment names a platform).

#include "platform/framework/WinUser.h"

#include <QApplication>

#include <functional>

namespace qvpn::test {

QApplication* GuiApp();
// Delivers what is pending now (posted messages, repaints, deferred deletes).
void Pump();
// Processes events until `done` holds; false when `timeoutMs` passed first.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// A left click in the middle of the window's client area.
void Click(HWND hwnd);

} // namespace qvpn::test
