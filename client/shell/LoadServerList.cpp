/*
 * Two overloads load the server list. The first builds a default request object and passes it to
 * the second. The second retries the download, parses the reply as XML and walks its datarow
 * elements, appending each name and address to the dialog's array and combo box in the same order.
 */
#include "client/shell/LoadServerList.h"

#include "client/directory/VOK_Request.h"
#include "client/directory/XmlDoc.h"
#include "client/shell/QuorilanVPNDlg.h"
#include "client/shell/ServiceSettings.h"
#include "platform/framework/winapi/MessageBox.h"

#include <chrono>
#include <thread>

void LoadServerList(CQuorilanVPNDlg* dlg) {
    VOK::VOK_Network::VOK_Request request;
    LoadServerList(dlg, request);
}

void LoadServerList(CQuorilanVPNDlg* dlg, VOK::VOK_Network::VOK_Request& request) {
    CXmlDoc doc;
    CString body, head, content;
    CString url = ServiceBaseUrl() + "serverlist.xml";
    int attempts = 0;
    while (!request.Request(url, body, head, content)) {
        ++attempts;
        body.Empty();
        head.Empty();
        content.Empty();
        // Failures 1 and 2 wait and retry, and the third shows the box and returns: at most three
        // requests and two 100 ms waits.
        if (attempts >= 3) {
            MessageBoxA(nullptr, KSTR("서버 목록을 가져올수 없습니다! 재실행 해주시기 바랍니다"),
                        KSTR("Quorilan VPN 클라이언트"), MB_OK);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!doc.SetDoc(content))
        return;
    // A row missing either child returns at once, keeping the rows already added.
    while (doc.FindChildElem("datarow")) {
        doc.IntoElem();
        CString name, addr;
        if (!doc.FindChildData("server_name", name))
            return;
        if (!doc.FindChildData("server_addr", addr))
            return;
        dlg->m_serverList.Add(_SERVER_LIST{name, addr});
        dlg->m_cmbServer.AddString(name);
        doc.OutOfElem();
    }
}
