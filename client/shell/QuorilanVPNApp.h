#pragma once
// CQuorilanVPNApp: the client program's application object. Its start guards against a second
// copy, asks the service web server for the current version, hands over to the updater when a new
// one is out, and otherwise runs the main window modally. It always answers FALSE.

#include "platform/framework/classes/App.h"

class CQuorilanVPNApp : public CWinApp {
public:
    CQuorilanVPNApp() = default;
    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};
