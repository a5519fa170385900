#pragma once
// Files and folders by path in system form, with the platform's results and error codes.

#include "platform/base/WinTypes.h"

#include <string>

#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_READONLY 0x01u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_NORMAL 0x80u

#define MOVEFILE_REPLACE_EXISTING 0x1u

// PathFileExistsA: a file or folder is there.
BOOL PathFileExistsA(LPCSTR path);
// GetFileAttributesA: FILE_ATTRIBUTE_* bits, INVALID_FILE_ATTRIBUTES with error 2 or 3 when absent.
DWORD GetFileAttributesA(LPCSTR path);
// DeleteFileA: removes a file (not a folder).
BOOL DeleteFileA(LPCSTR path);
// MoveFileA: renames within a volume; fails with 183 when the new name exists, 17 across volumes.
BOOL MoveFileA(LPCSTR from, LPCSTR to);
// MoveFileExA: with MOVEFILE_REPLACE_EXISTING an existing target is replaced atomically.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
// CreateHardLinkA: a second name `newName` for the file `existing`; 183 when the name is taken.
BOOL CreateHardLinkA(LPCSTR newName, LPCSTR existing, void* securityAttributes);
// CreateDirectoryA: one folder; 3 when its parent is missing, 183 when it exists.
BOOL CreateDirectoryA(LPCSTR path, void* securityAttributes);
// RemoveDirectoryA: removes an empty folder.
BOOL RemoveDirectoryA(LPCSTR path);

namespace qvpn {

// The Win32 code for a failed call on the Linux path `native`: a missing file is 2 when its
// folder is there and 3 when it is not, as the platform tells them apart.
DWORD PathErrorCode(int err, const std::string& native);

} // namespace qvpn
