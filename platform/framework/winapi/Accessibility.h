#pragma once
// What assistive technology learns about windows (the parts of OLEACC and USER32 the controls use):
// roles and states by the MSAA numbers, the title bar's buttons, and change events. Windows report
// role, name and state from their class, styles and text by themselves; these calls cover what those
// cannot tell.

#include "platform/framework/winapi/Types.h"

#define ROLE_SYSTEM_GRAPHIC 0x28
#define ROLE_SYSTEM_STATICTEXT 0x29
#define ROLE_SYSTEM_TEXT 0x2A
#define ROLE_SYSTEM_PUSHBUTTON 0x2B
#define ROLE_SYSTEM_CHECKBUTTON 0x2C
#define ROLE_SYSTEM_RADIOBUTTON 0x2D
#define ROLE_SYSTEM_GROUPING 0x14

#define STATE_SYSTEM_UNAVAILABLE 0x00000001
#define STATE_SYSTEM_PRESSED 0x00000008
#define STATE_SYSTEM_INVISIBLE 0x00008000
#define STATE_SYSTEM_OFFSCREEN 0x00010000

#define EVENT_OBJECT_STATECHANGE 0x800A
#define EVENT_OBJECT_NAMECHANGE 0x800C
#define OBJID_CLIENT (static_cast<LONG>(0xFFFFFFFC))
#define CHILDID_SELF 0

// WM_GETTITLEBARINFOEX fills this (lParam); index 2 is the minimize button, 3 maximize, 4 help and
// 5 close. A window that draws its own caption answers for its own buttons.
#define CCHILDREN_TITLEBAR 5
struct TITLEBARINFOEX {
    DWORD cbSize;
    RECT rcTitleBar;
    DWORD rgstate[CCHILDREN_TITLEBAR + 1];
    RECT rgrect[CCHILDREN_TITLEBAR + 1];
};
typedef TITLEBARINFOEX* PTITLEBARINFOEX;

// The role a window reports where its class and styles do not tell (an owner-drawn button that
// works as a check box); 0 gives the default back. Stands in for the dynamic annotation of a
// window's role (IAccPropServices::SetHwndProp with PROPID_ACC_ROLE).
BOOL SetWindowAccessibleRole(HWND hwnd, DWORD role);
// The name a window reports where its text cannot give one (a button whose caption is drawn in its
// image); CP949. Stands in for IAccPropServices::SetHwndPropStr with PROPID_ACC_NAME.
BOOL SetWindowAccessibleName(HWND hwnd, LPCSTR name);
// Tells assistive technology that the window's state or name changed (NotifyWinEvent).
void NotifyWinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild);
