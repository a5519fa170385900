#include "client/shell/QuorilanVPNApp.h"

#include "client/directory/VOK_Request.h"
#include "client/settings/RegistryEx.h"
#include "client/shell/QuorilanVPNDlg.h"
#include "client/shell/ServiceSettings.h"
#include "platform/base/Handle.h"
#include "platform/base/Path.h"
#include "platform/base/Shell.h"
#include "platform/framework/winapi/MessageBox.h"
#include "platform/framework/winapi/User.h"

#include <cstring>

namespace {

constexpr UINT IDP_SOCKETS_INIT_FAILED = 103;

// Program files carry no extension outside Windows.
#ifdef _WIN32
constexpr char kUpdaterFile[] = "\\Quorilan_Update.exe";
#else
constexpr char kUpdaterFile[] = "\\Quorilan_Update";
#endif

// The version text is tiny and the list requests follow it; a silent or trickling service must
// not eat the time a person waits for the window, so this check gives up sooner than the list.
constexpr int kVersionIdleTimeoutMs = 5000;
constexpr int kVersionTotalTimeoutMs = 10000;

// "Ver" reads back at most 1023 bytes: a longer text could never compare equal, and every start
// would hand over to the updater again, which starts the client again.
constexpr size_t kMaxVersionText = 1022;

} // namespace

// Held, never released, until the process ends: that is what tells a second copy we run.
HANDLE g_hInstanceMutex = nullptr;

BEGIN_MESSAGE_MAP(CQuorilanVPNApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

BOOL CQuorilanVPNApp::InitInstance() {
    g_hInstanceMutex = CreateMutexA(nullptr, FALSE, "Quorilan VPN");
    if (g_hInstanceMutex && WaitForSingleObject(g_hInstanceMutex, 0) != WAIT_OBJECT_0) {
        MessageBoxA(nullptr, KSTR("프로그램이 이미 실행되어 있습니다."), KSTR("Quorilan VPN 클라이언트"),
                    MB_OK);
        return FALSE;
    }

    INITCOMMONCONTROLSEX init = {8, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&init);
    CWinApp::InitInstance();
    if (!AfxSocketInit()) {
        AfxMessageBox(IDP_SOCKETS_INIT_FAILED);
        return FALSE;
    }
    AfxEnableControlContainer();
    SetRegistryKey(KSTR("로컬 응용 프로그램 마법사에서 생성된 응용 프로그램"));

    CString stored;
    {
        CRegistryEx registry;
        if (registry.Open())
            registry.ReadString("Ver", stored);
    }
    CString body("cs/update/ver.php");
    CString head;
    CString content;
    VOK::VOK_Network::VOK_Request request(VOK::VOK_Network::VOK_Request::kConnectTimeoutMs,
                                          kVersionIdleTimeoutMs, kVersionTotalTimeoutMs);
    request.Request(UpdateVersionUrl(), body, head, content);
    bool due = head.Find("200 OK") >= 0 && content.Compare(stored) != 0 &&
               strlen(content.GetString()) <= kMaxVersionText;

    if (due) {
        CRegistryEx registry;
        if (registry.Open() || registry.Create())
            registry.WriteString("Ver", content);

        char module[260] = {};
        GetModuleFileNameA(nullptr, module, sizeof module);
        CString path(module);
        int slash = path.ReverseFind('\\');
        path = slash >= 0 ? path.Left(slash) : CString();
        path += kUpdaterFile;

        SHELLEXECUTEINFOA info = {};
        info.cbSize = 60;
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
        info.lpFile = path;
        info.nShow = SW_SHOW;
        if (ShellExecuteExA(&info) && info.hProcess)
            CloseHandle(info.hProcess); // we end at once and never wait for it
        return FALSE;
    }

    CQuorilanVPNDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;
}
