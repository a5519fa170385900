/*
 * Runs the application object and its worker threads on Qt. The CWinApp constructor registers the
 * global app; AfxWinMain converts the arguments, starts QApplication, then calls InitInstance and
 * Run. Run's Qt event loop ends when the main window is destroyed. Threads from AfxBeginThread or
 * CreateThread are detached std::threads whose done flag and exit code sit in shared state, so a
 * handle can be waited on or closed apart from its thread.
 */
#include "platform/framework/classes/App.h"
#include "platform/framework/winapi/Resources.h"
#include "platform/framework/winapi/TestEventLog.h"
#include "platform/framework/winapi/WndCore.h"

#include "platform/base/Handle.h"
#include "platform/base/LastError.h"
#include "platform/base/Path.h"

#include <QApplication>

#include <atomic>
#include <csignal>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

CWinApp* g_app = nullptr;

CString ProgramName() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    CString full(path);
    int slash = full.ReverseFind('\\');
    CString name = slash >= 0 ? full.Mid(slash + 1) : full;
    int dot = name.ReverseFind('.');
    return dot > 0 ? name.Left(dot) : name;
}

// A worker thread's handle: waiting on the window's thread keeps the windows served. The
// thread's state outlives the handle, so closing the handle early is safe.
class ThreadObject : public qvpn::KernelObject {
public:
    // done is stored after exitCode, so a reader that sees done set also sees the final code.
    struct State {
        std::atomic<bool> done{false};
        std::atomic<DWORD> exitCode{0};
    };
    template <class F>
    explicit ThreadObject(F body) : m_state(std::make_shared<State>()) {
        // The thread holds its own copy of the shared pointer, so the state lives until both the
        // thread and the handle are gone.
        std::thread([state = m_state, body] {
            DWORD code = body();
            state->exitCode.store(code);
            state->done.store(true);
        }).detach();
    }
    DWORD Wait(DWORD milliseconds) override {
        if (m_state->done.load())
            return WAIT_OBJECT_0;
        int timeout = milliseconds == INFINITE ? -1 : static_cast<int>(milliseconds);
        auto state = m_state;
        // Rather than blocking, the caller keeps serving messages through PumpUntil; done is read
        // again afterwards, so a finish right at the deadline still counts as signalled.
        qvpn::PumpUntil([state] { return state->done.load(); }, timeout);
        return m_state->done.load() ? DWORD(WAIT_OBJECT_0) : DWORD(WAIT_TIMEOUT);
    }
    // STILL_ACTIVE is reported until the thread body has returned.
    DWORD ExitCode() const { return m_state->done.load() ? m_state->exitCode.load() : STILL_ACTIVE; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinThread::~CWinThread() {
    if (m_hThread)
        CloseHandle(m_hThread);
}

CWinApp::CWinApp(LPCSTR appName) {
    // The most recently constructed app becomes the global one; the destructor clears it only
    // while it is still this object.
    g_app = this;
    m_exeName = ProgramName();
    m_appName = appName ? CString(appName) : m_exeName;
    // These pointers point into the CString members, so they stay valid only while those strings
    // are not reassigned.
    m_pszAppName = m_appName.GetString();
    m_pszExeName = m_exeName.GetString();
}

CWinApp::~CWinApp() {
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

namespace {
bool g_running = false;
}

int CWinApp::Run() {
    // g_running tells MainWindowDestroyed whether a loop is running to quit; ExitInstance runs
    // after the loop, but its result is not returned.
    g_running = true;
    int code = QApplication::exec();
    g_running = false;
    ExitInstance();
    return code;
}

namespace qvpn {

void MainWindowDestroyed(CWnd* wnd) {
    CWinApp* app = AfxGetApp();
    // Only the app's own main window ends the loop; other windows are ignored here.
    if (!app || app->m_pMainWnd != wnd)
        return;
    app->m_pMainWnd = nullptr;
    if (g_running)
        QCoreApplication::quit();
}

} // namespace qvpn

void CWinApp::SetRegistryKey(LPCSTR key) {
    m_registryKey = key ? key : "";
    m_pszRegistryKey = m_registryKey.GetString();
}

HICON CWinApp::LoadIcon(UINT id) const {
    return ::LoadIconA(nullptr, MAKEINTRESOURCEA(id));
}

HICON CWinApp::LoadIcon(LPCSTR name) const {
    return ::LoadIconA(nullptr, name);
}

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() {
    return g_app;
}

CWnd* AfxGetMainWnd() {
    return g_app ? g_app->m_pMainWnd : nullptr;
}

LPCSTR AfxGetAppName() {
    return g_app ? g_app->m_pszAppName : "";
}

HINSTANCE AfxGetInstanceHandle() {
    return nullptr;
}

HINSTANCE AfxGetResourceHandle() {
    return nullptr;
}

BOOL AfxSocketInit(void*) {
    // A peer that closes a connection must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    // A throwaway TCP socket checks that sockets can be created at all; on failure errno becomes
    // the last error.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    ::close(probe);
    return TRUE;
}

void AfxEnableControlContainer() {}

int __argc = 0;
char** __argv = nullptr;

int AfxWinMain(int argc, char** argv) {
    // The arguments as the system's code page has them, taken before Qt removes its own.
    static std::vector<std::string> s_args;
    static std::vector<char*> s_argv;
    // Both vectors are static so the pointers in __argv outlive this call; s_argv is built only
    // after s_args is complete, because growing s_args could move the string data.
    s_args.clear();
    s_argv.clear();
    for (int i = 0; i < argc; ++i)
        s_args.push_back(CString::FromUtf8(argv[i]).GetString());
    for (std::string& arg : s_args)
        s_argv.push_back(arg.data());
    s_argv.push_back(nullptr);
    __argc = argc;
    __argv = s_argv.data();

    // Qt gets the unconverted UTF-8 argv and may remove its own options from it, while __argc and
    // __argv keep the full converted list.
    QApplication qtApp(argc, argv);
    qvpn::EnsureCore();
    qvpn::TestEventLog::StartFromEnvironment();
    CWinApp* app = AfxGetApp();
    // With no CWinApp constructed before this point there is nothing to run, so 1 is returned.
    if (!app)
        return 1;
    // A failed InitInstance skips the event loop and returns ExitInstance's result.
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int, UINT, DWORD, void*) {
    auto* thread = new CWinThread;
    // With m_bAutoDelete FALSE the caller owns the returned CWinThread, and its destructor closes
    // the thread handle.
    thread->m_bAutoDelete = FALSE;
    thread->m_hThread =
        static_cast<qvpn::KernelObject*>(new ThreadObject([proc, param]() -> DWORD { return proc(param); }));
    return thread;
}

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD, LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Ids count up from 1000 and are distinct per call; the returned handle does not record them.
    static std::atomic<DWORD> s_nextId{1000};
    if (threadId)
        *threadId = s_nextId++;
    return static_cast<qvpn::KernelObject*>(
        new ThreadObject([start, param]() -> DWORD { return start(param); }));
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    // A null handle or a kernel object other than a thread gives FALSE.
    auto* t = dynamic_cast<ThreadObject*>(static_cast<qvpn::KernelObject*>(thread));
    if (!t || !exitCode)
        return FALSE;
    *exitCode = t->ExitCode();
    return TRUE;
}

int AfxMessageBox(LPCSTR text, UINT type, UINT) {
    CWnd* main = AfxGetMainWnd();
    CWinApp* app = AfxGetApp();
    // The main window, if any, owns the box and the app name is its caption; with no app the
    // caption is empty.
    return MessageBoxA(main ? main->GetSafeHwnd() : nullptr, text, app ? app->m_pszAppName : "", type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT) {
    // The string table holds UTF-8 text; an unknown id shows an empty message.
    const char* utf8 = qvpn::FindStringResource(promptId);
    CString text = CString::FromUtf8(utf8 ? utf8 : "");
    return AfxMessageBox(text.GetString(), type);
}
