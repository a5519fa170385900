// Quorilan_Update: the updater program.
#include "platform/framework/classes/App.h"
#include "updater/res/UpdaterResources.h"
#include "updater/window/Dawnrig_UpdateApp.h"

#include <csignal>

CDawnrig_UpdateApp theApp;

int main(int argc, char** argv) {
    // A dropped connection or a file-size limit must be an error the run reports, not its end.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    qvpn::AddResourceSet(&qvpn::UpdaterResources());
    return AfxWinMain(argc, argv);
}
