#pragma once
// CDawnrig_UpdateApp: the updater program's application object. Its start runs the progress
// window modally and answers FALSE, so the program ends when the window closes.

#include "platform/framework/classes/App.h"

class CDawnrig_UpdateApp : public CWinApp {
public:
    CDawnrig_UpdateApp() = default;
    BOOL InitInstance() override;
};

// The INI path the program was started with: its first argument when it has one, else empty.
CString CommandLineIniPath();
