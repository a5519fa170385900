/*
 * Carries an update run through its first stages and reports each stage to the window. The
 * constructor opens a log named after the application, notes the program's path and the working
 * folder, and hands the downloader a back pointer so it can call BeginFileProgress. LoadConfig
 * fills the public config fields from the INI file. ConnectServer gives those fields to the
 * downloader, and GetVersionInfo fetches the remote version file to the local path, so the three
 * must run in that order.
 */
#include "updater/engine/AULMgr.h"

#include "platform/base/FileSystem.h"
#include "platform/base/Path.h"
#include "platform/base/Profile.h"
#include "updater/engine/PublisherKeys.h"

#include <cstring>
#include <unistd.h>

namespace {

// Maps a step number to its display text; any number outside 0 to 7, such as the 8 the destructor
// sets, gets the default text.
const CString& StepText(int step) {
    switch (step) {
    case 0:
        return KSTR("초기화 합니다.");
    case 1:
        return KSTR("설정파일을 읽어드립니다.");
    case 2:
        return KSTR("업데이트 서버에 접속합니다.");
    case 3:
        return KSTR("버전 정보를 가져옵니다.");
    case 4:
        return KSTR("버전 정보를 분석합니다.");
    case 5:
        return KSTR("업데이트된 파일(들)을 다운로드 합니다.");
    case 6:
        return KSTR("업데이트된 파일(들)을 등록합니다.");
    case 7:
        return KSTR("프로그램을 실행합니다.");
    default:
        return KSTR("업데이트를 마칩니다.");
    }
}

// A key that is missing yields defaultValue, and a value is cut to fit the 512-byte buffer with
// its terminator.
CString ReadText(LPCSTR section, LPCSTR key, LPCSTR path, LPCSTR defaultValue = "") {
    char buffer[512];
    memset(buffer, 0, sizeof buffer);
    GetPrivateProfileStringA(section, key, defaultValue, buffer, sizeof buffer, path);
    return CString(buffer);
}

} // namespace

CAULMgr::CAULMgr(const CCodeSignature& signature, LPCSTR appName)
    : CLogWriter("CAULMgr", 3), m_DownLoader(appName ? CString(appName) : qvpn::GetProgramName()),
      m_Signature(signature) {
    // Computed again because the member initializer above cannot share a local; both must give the
    // same name.
    CString name = appName ? CString(appName) : qvpn::GetProgramName();
    m_strLogName.Format("%s.log", name.GetString());
    OpenLogFile(m_strLogName);
    char self[MAX_PATH] = {};
    // Taken here, before PutUpdaterAside can rename the program. The zeroed buffer leaves the path
    // empty if the call fails.
    GetModuleFileNameA(nullptr, self, sizeof self);
    m_strProgramPath = self;
    char cwd[4096];
    // CheckModulePath confines module paths to this folder; "." stands in when getcwd fails.
    m_strWorkFolder = getcwd(cwd, sizeof cwd) ? cwd : ".";
    // No controls are linked yet, so this only sets m_nStep.
    SetStep(0);
    // Lets the downloader reach BeginFileProgress, AcceptDownload and CancelRequested on this
    // object.
    m_DownLoader.SetOwner(this);
    // Only logs a warning; construction continues either way.
    if (m_Signature.Trusts(DemoPublisherKey()))
        WriteLog(1, "CAULMgr : ERROR, this updater trusts the demo publisher key, whose private key is "
                    "published: anyone can sign modules that it installs and starts");
}

CAULMgr::~CAULMgr() {
    // Step 8 shows the default closing text if the step-text control is still linked.
    SetStep(8);
    DeleteModules();
}

// The pointers are borrowed, not owned, and may be null; each use checks them first.
void CAULMgr::SetControls(IUpdateProgressBar* overall, IUpdateTextLine* stepText, IUpdateProgressBar* fileBar,
                          IUpdateTextLine* fileText) {
    m_pTotalBar = overall;
    m_pStepText = stepText;
    m_pFileBar = fileBar;
    m_pFileText = fileText;
}

// The modules are heap copies that ParseVersionInfo creates, and the list owns them.
void CAULMgr::DeleteModules() {
    for (_MODULE_INFO* module : m_Modules)
        delete module;
    m_Modules.clear();
}

void CAULMgr::SetStep(int step) {
    m_nStep = step;
    if (m_pStepText && m_pStepText->HasWindow())
        m_pStepText->SetWindowText(StepText(step));
    // Only step 5 moves the overall bar, setting range 0 to 8 and position 5, so the bar reads 5
    // of 8 when downloads begin.
    if (step == 5 && m_pTotalBar && m_pTotalBar->HasWindow()) {
        m_pTotalBar->SetRangeFields(0, 8);
        m_pTotalBar->SetPos(5);
    }
}

// The text shows only for a non-empty path. GetVersionInfo passes size 0, which gives the version
// download an empty 0 to 0 bar range.
void CAULMgr::BeginFileProgress(LPCSTR localPath, int size) {
    CString text;
    text.Format("Downloading... %s", localPath ? localPath : "");
    if (m_pFileText && m_pFileText->HasWindow() && localPath && *localPath)
        m_pFileText->SetWindowText(text);
    if (m_pFileBar)
        m_pFileBar->SetRangeFields(0, size);
}

bool CAULMgr::LoadConfig(LPCSTR path) {
    SetStep(1);
    // A null or empty argument falls back to the default INI name in the current folder.
    CString file = (path && *path) ? CString(path) : CString(".\\Dawnrig_Update.ini");
    // Kept even when the file is missing, because IsSteeringFile uses it to recognise the INI.
    m_strIniPath = file;
    if (!PathFileExistsA(file)) {
        WriteLog(1,
                 KSTR("ERROR : 설정 파일을 읽을수 없습니다.-%s \n해당 파일이 올바른 경로에 있는지 확인하시기 "
                      "바랍니다."),
                 file.GetString());
        return false;
    }
    // Missing keys leave empty strings, port 0, and protocol text "FTP".
    m_strRemoteAddress = ReadText("SERVER", "Remote Address", file);
    CString protocol = ReadText("SERVER", "Protocol", file, "FTP");
    m_nProtocol = CNetDownLoader::ProtocolFor(protocol);
    m_nRemotePort = static_cast<int>(GetPrivateProfileIntA("SERVER", "Remote Port", 0, file));
    m_strLoginName = ReadText("SERVER", "Login Name", file);
    m_strLoginPassword = ReadText("SERVER", "Login Password", file);
    m_strRemoteVersionFile = ReadText("SERVER", "Remote Version File", file);
    m_strLocalVersionFile = ReadText("LOCAL", "Local Version File", file);
    m_strDefaultExecFile = ReadText("LOCAL", "Default Exec File", file);

    WriteLog(3, "LoadConfig : Config File  = %s", file.GetString());
    WriteLog(3, "LoadConfig : [SERVER] Remote Address         = %s", m_strRemoteAddress.GetString());
    WriteLog(3, "LoadConfig : [SERVER] Protocol(1=FTP,3=HTTP) = %d", m_nProtocol);
    WriteLog(3, "LoadConfig : [SERVER] Remote Port            = %d", m_nRemotePort);
    WriteLog(3, "LoadConfig : [SERVER] Login Name             = %s", m_strLoginName.GetString());
    // Only the mask reaches the log, never the password itself.
    WriteLog(3, "LoadConfig : [SERVER] Login PW               = %s", PasswordMask(m_strLoginPassword));
    WriteLog(3, "LoadConfig : [SERVER] Version File           = %s", m_strRemoteVersionFile.GetString());
    WriteLog(3, "LoadConfig : [LOCAL] Version File            = %s", m_strLocalVersionFile.GetString());
    WriteLog(3, "LoadConfig : [LOCAL]  Default Exec Filee     = %s", m_strDefaultExecFile.GetString());
    return true;
}

bool CAULMgr::ConnectServer() {
    SetStep(2);
    LPCSTR mask = PasswordMask(m_strLoginPassword);
    // When SetLoginInfo fails, no connection is attempted.
    if (!m_DownLoader.SetLoginInfo(m_strRemoteAddress, m_nProtocol, m_nRemotePort, m_strLoginName,
                                   m_strLoginPassword)) {
        WriteLog(1, "ConnectServer :  ERROR SetLoginInfo(%s, %d,  %d, %s, %s) ",
                 m_strRemoteAddress.GetString(), m_nProtocol, m_nRemotePort, m_strLoginName.GetString(),
                 mask);
        return false;
    }
    bool ok = m_DownLoader.Connect();
    if (ok)
        WriteLog(3, "ConnectServer(%s, %d, %d, %s, %s) : OK", m_strRemoteAddress.GetString(), m_nProtocol,
                 m_nRemotePort, m_strLoginName.GetString(), mask);
    else
        WriteLog(1, "ConnectServer(%s, %d,  %d, %s, %s) : ERROR", m_strRemoteAddress.GetString(), m_nProtocol,
                 m_nRemotePort, m_strLoginName.GetString(), mask);
    return ok;
}

bool CAULMgr::GetVersionInfo() {
    SetStep(3);
    // Size 0 means no known length; the file lands where ParseVersionInfo reads it next.
    bool ok = m_DownLoader.DownloadFile(m_strRemoteVersionFile, m_strLocalVersionFile, 0);
    if (ok)
        WriteLog(3, "GetVersionInfo : DownloadFile(%s->%s) OK", m_strRemoteVersionFile.GetString(),
                 m_strLocalVersionFile.GetString());
    else
        WriteLog(1, "GetVersionInfo : DownloadFile(%s->%s) ERROR", m_strRemoteVersionFile.GetString(),
                 m_strLocalVersionFile.GetString());
    return ok;
}
