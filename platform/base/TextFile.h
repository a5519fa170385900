#pragma once
// C stream files by path in system form, with the platform's text mode for reading lines.

#include "platform/base/WinTypes.h"

#include <cstdio>

namespace qvpn {

// fopen with a path in system form; "t" in the mode is accepted and means text mode on read.
// Sets the last error on failure.
FILE* OpenStdFile(LPCSTR path, LPCSTR mode);

// fgets in text mode: reads a line of at most size - 1 bytes (CR LF read as LF, the LF kept);
// nullptr at the end of the file. A longer line comes back in several parts.
char* ReadTextLine(char* buffer, int size, FILE* file);

} // namespace qvpn
