#pragma once
// LoadServerList: downloads the server list document from the service web server and fills the
// main window's server array and combo box with its rows, in document order.

class CQuorilanVPNDlg;
namespace VOK::VOK_Network {
class VOK_Request;
}

// Fetches ServiceBaseUrl() + "serverlist.xml" (three attempts, 100 ms apart; then a message box)
// and adds each datarow's server_name and server_addr to the window's m_serverList and the name to
// its m_cmbServer. A document that is not well-formed leaves both empty; a row without a name or
// address ends the loading there.
void LoadServerList(CQuorilanVPNDlg* dlg);
// The same through a given request object (its time-outs).
void LoadServerList(CQuorilanVPNDlg* dlg, VOK::VOK_Network::VOK_Request& request);
