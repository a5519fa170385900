#pragma once
// One module of the version file.

#include "platform/base/String.h"

struct _MODULE_INFO {
    CString LocalFile;
    CString RemoteFile;
    CString Option; // update option letters: F, S, R, E
    int Download = 0;
};
