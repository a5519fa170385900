// The update run without a window, for the tests that kill it, limit it or let it replace itself:
// the same lock, start-up clean-up, signal handling and run as the program. Trusted keys come from
// QVPN_TEST_KEYS; the first argument is the INI file. With QVPN_TEST_KILL_AT it dies by SIGKILL at
// that point: "download" after the first piece of a module, else right after the log line that
// contains the text.
#include "platform/services/CodeSignature.h"
#include "updater/engine/UpdateLock.h"
#include "updater/engine/UpdateRun.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* KillAt() {
    const char* at = getenv("QVPN_TEST_KILL_AT");
    return at && *at ? at : nullptr;
}

class KillingBar : public IUpdateProgressBar {
public:
    bool HasWindow() const override { return true; }
    void SetRangeFields(int, int) override {}
    int SetPos(int) override {
        if (KillAt() && strcmp(KillAt(), "download") == 0)
            raise(SIGKILL);
        return 0;
    }
};

class KillingManager : public CAULMgr {
public:
    using CAULMgr::CAULMgr;

protected:
    void WriteLine(int level, LPCSTR name, LPCSTR text) override {
        CAULMgr::WriteLine(level, name, text);
        if (KillAt() && strstr(text, KillAt()))
            raise(SIGKILL);
    }
};

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    CUpdateLock lock;
    if (!lock.Acquire()) {
        fprintf(stderr, "another update run holds %s\n", CUpdateLock::kFileName);
        return 3;
    }
    std::vector<CCodeSignature::Key> keys;
    const char* hex = getenv("QVPN_TEST_KEYS");
    if (hex)
        CCodeSignature::ParseKeys(hex, &keys);
    KillingManager manager{CCodeSignature(keys), "Quorilan_Update"};
    KillingBar bar;
    manager.SetControls(nullptr, nullptr, &bar, nullptr);
    manager.DeleteLeftoverUpdater();
    PerformUpdateRun(manager, argc > 1 ? argv[1] : "");
    return 0;
}
