// The update run without a window, for the tests that kill it, limit it or let it replace itself:
// the same start-up clean-up, signal handling and run as the program. Trusted keys come from
// QVPN_TEST_KEYS; the first argument is the INI file.
#include "platform/services/CodeSignature.h"
#include "updater/engine/UpdateRun.h"

#include <csignal>
#include <cstdlib>

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    std::vector<CCodeSignature::Key> keys;
    const char* hex = getenv("QVPN_TEST_KEYS");
    if (hex)
        CCodeSignature::ParseKeys(hex, &keys);
    DeleteLeftoverUpdater();
    CAULMgr manager{CCodeSignature(keys), "Quorilan_Update"};
    PerformUpdateRun(manager, argc > 1 ? argv[1] : "");
    return 0;
}
