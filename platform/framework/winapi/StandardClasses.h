#pragma once
// The window classes that come with the window system: the dialog class and the standard
// controls. Framework-internal.

#include "platform/framework/winapi/WndCore.h"

#include <QPalette>

namespace qvpn {

extern const WndClass kDialogClass;   // "#32770"
extern const WndClass kButtonClass;   // "Button"
extern const WndClass kStaticClass;   // "Static"
extern const WndClass kEditClass;     // "Edit"
extern const WndClass kComboBoxClass; // "ComboBox"
extern const WndClass kProgressClass; // "msctls_progress32"

// The parent's colours for a control (WM_CTLCOLOR*) applied to its palette.
void ApplyCtlColors(HWND h, UINT message, QPalette::ColorRole backRole);

} // namespace qvpn
