#pragma once
// The dialog framework in one include, as the system code's precompiled header has it.

#include "platform/base/String.h"
#include "platform/framework/App.h"
#include "platform/framework/Button.h"
#include "platform/framework/Clipboard.h"
#include "platform/framework/ComboBox.h"
#include "platform/framework/Dc.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/Edit.h"
#include "platform/framework/Gdi.h"
#include "platform/framework/GdiObjects.h"
#include "platform/framework/MessageBox.h"
#include "platform/framework/ProgressCtrl.h"
#include "platform/framework/Resources.h"
#include "platform/framework/Static.h"
#include "platform/framework/Types.h"
#include "platform/framework/User.h"
#include "platform/framework/Wnd.h"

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
