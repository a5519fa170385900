#pragma once
// CNetDownLoader: the updater's one connection to its update server, FTP or HTTP, with remote
// file sizes and times and downloads that move the window's file bar.

#include "platform/base/String.h"
#include "platform/services/Internet.h"
#include "updater/engine/LogWriter.h"
#include "updater/engine/UpdateControls.h"

class CNetDownLoader : public CLogWriter {
public:
    // `agentName` is the application name, sent as the HTTP User-Agent.
    explicit CNetDownLoader(LPCSTR agentName);
    ~CNetDownLoader() override;

    void SetOwner(IDownloadOwner* owner) { m_pOwner = owner; }

    // The protocol number of the INI's Protocol value: FTP 1, FTPS 11, HTTPS 13 (case aside), any
    // other value, an empty one included, HTTP 3. The number is the internet service used.
    static int ProtocolFor(const CString& name);

    bool SetLoginInfo(LPCSTR server, int protocol, int port, LPCSTR user, LPCSTR password);
    bool Connect();
    bool _IsRemoteFileOpened(LPCSTR name);
    bool GetRemoteFileSize(LPCSTR name, DWORD& size);
    bool GetRemoteFileTime(LPCSTR name, __time64_t& time);
    // Downloads beside the target and puts it in place only when complete and accepted by the owner.
    bool DownloadFile(LPCSTR remoteName, LPCSTR localPath, int expectedSize);
    bool CreateFolderPath(LPCSTR folderPath);

    int Protocol() const { return m_nProtocol; }
    WORD Port() const { return m_nPort; }

    // The name of the file a download of `localPath` is written to until it is complete.
    static CString TempPathFor(LPCSTR localPath);

protected:
    void WriteLine(int level, LPCSTR name, LPCSTR text) override;

private:
    HINTERNET OpenFtpFile(LPCSTR name);
    // Logs under `prefix` why a remote file's size or time cannot be asked for.
    bool CanQueryRemoteFile(const CString& prefix, LPCSTR name);
    bool FindFtpFile(LPCSTR name, WIN32_FIND_DATAA& found);
    HINTERNET OpenHttpRequest(LPCSTR name);
    void CloseInternetHandle(HINTERNET& slot);
    void ReportApiError(LPCSTR function, LPCSTR detail);
    bool Connected() const { return m_hInternet && m_hConnect; }
    bool IsHttp() const {
        return m_nProtocol == INTERNET_SERVICE_HTTP || m_nProtocol == INTERNET_SERVICE_HTTPS;
    }

    CString m_strServer;
    int m_nProtocol = -1;
    WORD m_nPort = 0xFFFF;
    CString m_strUser;
    CString m_strPassword;
    HINTERNET m_hInternet = nullptr;
    HINTERNET m_hConnect = nullptr;
    HINTERNET m_hRemoteFile = nullptr;
    CString m_strRemoteFileName;
    IDownloadOwner* m_pOwner = nullptr;
    CString m_strAgent;
    bool m_bRemoteFileRead = false;
};
