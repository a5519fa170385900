// quorilan-vpn: the launcher an installed package's desktop entry runs.
#include "launcher/Launcher.h"

#include <cstdio>

int main(int argc, char** argv) {
    qvpn::launcher::LaunchError error;
    int status = qvpn::launcher::Launcher::Run(argc, argv, &error);
    fprintf(stderr, "quorilan-vpn: %s\n", error.message.c_str());
    return status;
}
