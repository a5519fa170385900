#pragma once
// Checks on files that others may have placed in a folder we write to: their kind, where a path
// really leads, and opening a regular file without being stalled by a pipe or a device.

#include "platform/base/WinTypes.h"

#include <string>

namespace qvpn {

enum class FileKind {
    Missing, // nothing at the path
    Regular, // a regular file, or a link to one
    Other    // a folder, a pipe, a socket, a device, a dangling link
};

// What stands at `path` (system form), told without opening it.
FileKind KindOf(LPCSTR path);

// Opens a regular file for reading, never blocking on what it finds; a descriptor (close-on-exec)
// or -1 with the last error set (ERROR_ACCESS_DENIED for anything that is not a regular file).
int OpenRegularFile(LPCSTR path);

// The permission bits of the file at `path` (links followed), or -1 when there is none.
int FileMode(LPCSTR path);
BOOL SetFileMode(LPCSTR path, int mode);

// The Linux path that `path` names once its folder's links and dots are resolved; empty when
// the folder does not exist.
std::string ResolvedPath(LPCSTR path);

// True when `path`, with every part that exists resolved, stays inside the folder `root` (a Linux
// path): a link among its folders to elsewhere, or a "..", takes it out.
bool ResolvesInside(LPCSTR path, const std::string& root);

// Writes the folder holding `path` to disk, so that a rename in it survives a power loss.
BOOL FlushFolderOf(LPCSTR path);

} // namespace qvpn
