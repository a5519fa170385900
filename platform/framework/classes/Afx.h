#pragma once
// The dialog framework in one include, as the system code's precompiled header has it.

#include "platform/base/String.h"
#include "platform/framework/classes/App.h"
#include "platform/framework/classes/Button.h"
#include "platform/framework/classes/ComboBox.h"
#include "platform/framework/classes/Dc.h"
#include "platform/framework/classes/Dialog.h"
#include "platform/framework/classes/Edit.h"
#include "platform/framework/classes/GdiObjects.h"
#include "platform/framework/classes/ProgressCtrl.h"
#include "platform/framework/classes/Static.h"
#include "platform/framework/classes/Wnd.h"
#include "platform/framework/winapi/Clipboard.h"
#include "platform/framework/winapi/Gdi.h"
#include "platform/framework/winapi/MessageBox.h"
#include "platform/framework/winapi/Resources.h"
#include "platform/framework/winapi/Types.h"
#include "platform/framework/winapi/User.h"

#include <cassert>

// The framework's diagnostics: checks in debug builds, traces nowhere.
#ifndef ASSERT
#define ASSERT(expr) assert(expr)
#endif
#ifndef VERIFY
#define VERIFY(expr) ((void)(expr))
#endif
#ifndef TRACE
#define TRACE(...) ((void)0)
#endif
