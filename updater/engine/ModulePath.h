#pragma once
// Where the version file may put a module: the working folder and below, nothing else.

#include "platform/base/String.h"

// What a download is called until it is complete and checked.
constexpr const char kDownloadSuffix[] = ".~download";

// The checks that need no file system: not empty, not absolute, no drive, no "..", no name of
// a download in progress. The path is judged both as written and as the file API will use it.
bool IsSafeModulePath(const CString& path);
