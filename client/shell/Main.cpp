// Quorilan VPN: the client program.
#include "client/res/ClientResources.h"
#include "client/shell/QuorilanVPNApp.h"

#include <csignal>

CQuorilanVPNApp theApp;

int main(int argc, char** argv) {
    // Writes to a closed socket then fail with an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    qvpn::AddResourceSet(&qvpn::ClientResources());
    return AfxWinMain(argc, argv);
}
