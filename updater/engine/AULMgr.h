#pragma once
// CAULMgr: the update manager. Carries one update run: configuration, connection, version file,
// comparison, downloads (the updater itself included), registration and the final start.

#include "platform/base/String.h"
#include "platform/base/Time.h"
#include "platform/services/CodeSignature.h"
#include "updater/engine/LogWriter.h"
#include "updater/engine/ModuleInfo.h"
#include "updater/engine/NetDownLoader.h"
#include "updater/engine/UpdateControls.h"

#include <atomic>
#include <string>
#include <vector>

class CAULMgr : public CLogWriter, public IDownloadOwner {
public:
    // `signature` holds the trusted publisher keys; `appName` names the log file and the HTTP agent
    // (the program's name when null).
    explicit CAULMgr(const CCodeSignature& signature, LPCSTR appName = nullptr);
    ~CAULMgr() override;

    // Links to the window's controls: overall bar 1000, step text 1003, file bar 1001, file text 1002.
    void SetControls(IUpdateProgressBar* overall, IUpdateTextLine* stepText, IUpdateProgressBar* fileBar,
                     IUpdateTextLine* fileText);

    bool LoadConfig(LPCSTR path);
    void SetStep(int step);
    bool ConnectServer();
    bool GetVersionInfo();
    bool ParseVersionInfo();
    int SplitList(const CString& line, std::vector<CString>& fields);
    bool CompareVersionInfo();
    CString FormatTime(__time64_t time) const;
    bool DownloadNewFiles();
    bool RegisterModule();
    bool LaunchModule();
    int CountMarkedModules() const;
    // With `fd`, the library or program is the file open there (checked through it).
    bool _RegisterControl(LPCSTR path, int fd = -1);
    bool _ExecuteApp(LPCSTR path, int fd = -1);
    bool VerifyModuleSignature(LPCSTR path);
    // Removes "Del.TMP" beside the program, left by a self-update; a failure is ignored.
    void DeleteLeftoverUpdater();

    // IDownloadOwner
    void BeginFileProgress(LPCSTR localPath, int size) override;
    IUpdateProgressBar* FileProgressBar() override { return m_pFileBar; }
    bool AcceptDownload(LPCSTR tempPath, LPCSTR localPath) override;
    bool CancelRequested() const override { return m_bCancel.load(); }

    // Asks a run on another thread to stop after the file in hand; safe from any thread.
    void RequestCancel() { m_bCancel.store(true); }

    int GetStep() const { return m_nStep; }
    const std::vector<_MODULE_INFO*>& Modules() const { return m_Modules; }
    CNetDownLoader& DownLoader() { return m_DownLoader; }

    // Config record, in file order.
    CString m_strRemoteAddress;
    int m_nProtocol = 0;
    int m_nRemotePort = 0;
    CString m_strLoginName;
    CString m_strLoginPassword;
    CString m_strRemoteVersionFile;
    CString m_strLocalVersionFile;
    CString m_strDefaultExecFile;

private:
    void DeleteModules();
    // Logs under `step` why a module path is refused: outside the working folder, the name of a
    // download in progress, or something there that is not a regular file.
    bool CheckModulePath(LPCSTR step, const CString& path);
    bool ResolvesToProgram(LPCSTR path) const;
    // The INI files, the version file, the logs, Del.TMP and the lock file.
    bool IsSteeringFile(LPCSTR path) const;
    // Opens a module whose signature holds: a descriptor of the checked bytes, or -1.
    int OpenVerifiedModule(LPCSTR path);
    // Gives the running program the second name Del.TMP before its path takes the new copy.
    bool PutUpdaterAside();
    CString AsidePath() const;

    std::vector<_MODULE_INFO*> m_Modules;
    CNetDownLoader m_DownLoader;
    int m_nStep = 0;
    IUpdateProgressBar* m_pTotalBar = nullptr;
    IUpdateProgressBar* m_pFileBar = nullptr;
    IUpdateTextLine* m_pStepText = nullptr;
    IUpdateTextLine* m_pFileText = nullptr;
    CCodeSignature m_Signature;
    const _MODULE_INFO* m_pInstalling = nullptr; // the module whose download is under way
    bool m_bSelfInstall = false;                 // ... and it is the running program
    bool m_bAside = false;                       // Del.TMP holds the running program
    CString m_strProgramPath;                    // taken before anything renames it
    CString m_strLogName;
    CString m_strIniPath;
    std::string m_strWorkFolder; // Linux path
    std::atomic<bool> m_bCancel{false};
};
