#pragma once
// The update run as the window's worker performs it: the manager's steps in their fixed order,
// with the pauses that let each step text be read.

#include "platform/base/String.h"
#include "updater/engine/AULMgr.h"

// Performs one run with the INI file `iniPath` (empty: the default file). Returns the summary text
// of an update, empty when nothing was marked for download.
CString PerformUpdateRun(CAULMgr& manager, LPCSTR iniPath);
