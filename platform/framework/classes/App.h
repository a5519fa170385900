#pragma once
// The application object and threads: CWinApp with InitInstance and the main window, the
// program entry that makes the Qt application, worker threads whose handles can be waited for
// on the window's thread without blocking its windows.

#include "platform/base/Handle.h"
#include "platform/base/LastError.h"
#include "platform/framework/classes/Wnd.h"

class CWinThread : public CCmdTarget {
public:
    CWinThread() = default;
    ~CWinThread() override;
    CWnd* m_pMainWnd = nullptr;
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;

    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance() { return 0; }
    virtual CWnd* GetMainWnd() { return m_pMainWnd; }
    virtual BOOL PreTranslateMessage(MSG*) { return FALSE; }
};

class CWinApp : public CWinThread {
public:
    // Without a name, the application name is the program file's name without its extension.
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszExeName = nullptr;
    LPCSTR m_pszRegistryKey = nullptr;
    HINSTANCE m_hInstance = nullptr;

    BOOL InitInstance() override;
    // The message loop of a program whose InitInstance answered TRUE; the exit code.
    virtual int Run();
    void SetRegistryKey(LPCSTR key);
    HICON LoadIcon(UINT id) const;
    HICON LoadIcon(LPCSTR name) const;
    afx_msg void OnHelp();

private:
    CString m_appName;
    CString m_exeName;
    CString m_registryKey;
    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
LPCSTR AfxGetAppName();
// AfxMessageBox: a box owned by the main window with the application name as its caption.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
// By string resource number.
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = (UINT)-1);
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// Nothing to set up on Linux beyond ignoring SIGPIPE; FALSE when the process cannot open a socket.
BOOL AfxSocketInit(void* wsaData = nullptr);
void AfxEnableControlContainer();
// The program entry: makes the Qt application, runs the application object's InitInstance and,
// when it answers TRUE, its message loop. Returns the exit code. A program's main is
//     int main(int argc, char** argv) { qvpn::AddResourceSet(&Resources()); return AfxWinMain(argc, argv); }
// with its one global CWinApp-derived object defined beside it.
int AfxWinMain(int argc, char** argv);
// The program's arguments, set by AfxWinMain, in the system code page; __argv[0] is the program.
extern int __argc;
extern char** __argv;

// Threads. The handle is waitable; WaitForSingleObject on the window's thread keeps serving the
// windows (and the worker's calls on them) while it waits.
typedef UINT (*AFX_THREADPROC)(LPVOID);
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID);
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = 0, UINT stackSize = 0,
                           DWORD flags = 0, void* security = nullptr);
HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                    LPDWORD threadId);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
#define STILL_ACTIVE 259

namespace qvpn {
// Ends the application's message loop when its main window goes, as the platform's does.
void MainWindowDestroyed(CWnd* wnd);
} // namespace qvpn
