#pragma once
// Starting programs and opening files through the shell. A program starts detached, in the
// given working folder (else ours), without waiting; any other file opens with xdg-open.

#include "platform/base/WinTypes.h"

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SW_SHOWDEFAULT 10

#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_NO_UI 0x00000400u

// Results of ShellExecuteA at or below 32.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_BADFORMAT 11
#define SE_ERR_NOASSOC 31

struct SHELLEXECUTEINFOA {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCSTR lpVerb;
    LPCSTR lpFile;
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    void* lpIDList;
    LPCSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess; // with SEE_MASK_NOCLOSEPROCESS: the started process, for WaitForSingleObject
};

// ShellExecuteA: a value above 32 on success, else an SE_ERR_* code; the last error is set too.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int showCommand);
// ShellExecuteExA: TRUE on success; FALSE with the last error set.
BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info);

namespace qvpn {

// ShellExecuteA "open" of the file open as `fd` (whose name is `path`): a program starts from that
// descriptor, so what runs is what was checked; any other file opens by its name.
HINSTANCE ShellExecuteHandle(int fd, LPCSTR path);

} // namespace qvpn
