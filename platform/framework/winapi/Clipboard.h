#pragma once
// The clipboard on Qt's: CF_TEXT is CP949 text. Only one window holds it open at a time; while
// another program or window holds it, OpenClipboard fails.

#include "platform/framework/winapi/WinUser.h"

typedef HANDLE HGLOBAL;

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
BOOL IsClipboardFormatAvailable(UINT format);
// The data for CF_TEXT (CP949, NUL-terminated) as a global block, owned by the clipboard.
HANDLE GetClipboardData(UINT format);
// Takes the block over (from GlobalAlloc).
HANDLE SetClipboardData(UINT format, HANDLE data);
HWND GetOpenClipboardWindow();

#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
HGLOBAL GlobalFree(HGLOBAL block);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
