#pragma once
// LoadServerList: downloads the server list document from the service web server and fills the
// main window's server array and combo box with its rows, in document order.

#include "client/directory/ServerList.h"
#include "client/directory/VOK_SyncArray.h"

class CComboBox;
namespace VOK::VOK_Network {
class VOK_Request;
}

// Fetches `baseUrl` + "serverlist.xml" (three attempts, 100 ms apart; then a message box) and adds
// each datarow's server_name and server_addr to `list` and the name to `combo`. A document that is
// not well-formed leaves both empty; a row without a name or address ends the loading there.
void LoadServerList(LPCSTR baseUrl, VOK::VOK_Util::VOK_SyncArray<_SERVER_LIST>& list, CComboBox& combo);
// The same through a given request object (its time-outs).
void LoadServerList(LPCSTR baseUrl, VOK::VOK_Util::VOK_SyncArray<_SERVER_LIST>& list, CComboBox& combo,
                    VOK::VOK_Network::VOK_Request& request);
