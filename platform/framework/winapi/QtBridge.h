#pragma once
// The Qt widgets behind a window handle, for code that must reach Qt directly (input
// simulation, screenshots, embedding).

#include "platform/framework/winapi/WinUser.h"

class QWidget;

namespace qvpn {

// The widget of the whole window (the frame widget of a window that draws its own frame).
QWidget* WindowWidget(HWND hwnd);
// The widget of the client area.
QWidget* ClientWidget(HWND hwnd);

} // namespace qvpn
