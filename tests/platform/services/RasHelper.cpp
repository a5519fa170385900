// Uses the configured dial-up service from a process of its own, so tests can see what one
// process's connections look like to another. Prints one line per result.
//   ras_helper dial <entry> <address> <user> <password>   dial, wait for the end, leave it up
//   ras_helper dial-and-hold <entry> <address> <user> <password>   dial, say so, then wait forever
//   ras_helper list | hangup <handle> | stats <handle>

#include "platform/services/RasApi.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Shared between Notifier, which runs when the service calls back, and the plain dial path, which
// waits on g_ended until g_done is set.
std::mutex g_mutex;
std::condition_variable g_ended;
bool g_done = false;

// Prints every notification under the mutex, so the waiting thread's own output never interleaves
// with it. It wakes the waiter on every call, but the wait's predicate lets it continue only after
// an error or a state with the RASCS_DONE bit.
void Notifier(HRASCONN handle, UINT, RASCONNSTATE state, DWORD error, DWORD) {
    std::lock_guard<std::mutex> lock(g_mutex);
    printf("state %u %u\n", static_cast<unsigned>(state), static_cast<unsigned>(error));
    if (error != 0 || (state & RASCS_DONE))
        g_done = true;
    g_ended.notify_all();
}

// Handles go out as decimal numbers and come back through HandleFrom. This lets a later run of the
// helper hang up a connection or read its statistics. Text that is not a number gives 0, which is
// a null handle.
unsigned long HandleNumber(HRASCONN handle) {
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle));
}

HRASCONN HandleFrom(const char* text) {
    return reinterpret_cast<HRASCONN>(static_cast<uintptr_t>(strtoul(text, nullptr, 10)));
}

// argv[2] to argv[5] are the entry, address, user and password. snprintf cuts any of them to its
// field's size. A nonzero return is printed as refused, and the process exits 1 without waiting.
int Dial(char** argv, bool hold) {
    RASDIALPARAMSA params;
    memset(&params, 0, sizeof params);
    params.dwSize = RASDIALPARAMSA_SIZE;
    snprintf(params.szEntryName, sizeof params.szEntryName, "%s", argv[2]);
    snprintf(params.szPhoneNumber, sizeof params.szPhoneNumber, "%s", argv[3]);
    snprintf(params.szUserName, sizeof params.szUserName, "%s", argv[4]);
    snprintf(params.szPassword, sizeof params.szPassword, "%s", argv[5]);
    HRASCONN handle = nullptr;
    DWORD rc = RasDialA(nullptr, nullptr, &params, 1, reinterpret_cast<LPVOID>(&Notifier), &handle);
    if (rc != 0) {
        printf("refused %u\n", static_cast<unsigned>(rc));
        return 1;
    }
    // The held variant prints its handle and then sleeps in pause until a signal ends it. The
    // connection thus belongs to a process that is still alive.
    if (hold) {
        printf("dialing %lu\n", HandleNumber(handle));
        fflush(stdout);
        for (;;)
            pause();
    }
    // The plain variant waits for the end, prints the handle and returns. The connection is left
    // up as the process exits.
    std::unique_lock<std::mutex> lock(g_mutex);
    g_ended.wait(lock, [] { return g_done; });
    printf("handle %lu\n", HandleNumber(handle));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Line buffering makes each result line reach a pipe reader as soon as it is printed.
    // Otherwise a fully buffered pipe could hold output back, and the held variant never exits to
    // flush it.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string command = argc > 1 ? argv[1] : "";
    if ((command == "dial" || command == "dial-and-hold") && argc == 6) {
        RASENTRYA entry;
        memset(&entry, 0, sizeof entry);
        entry.dwSize = RASENTRYA_SIZE;
        entry.dwType = RASET_Vpn;
        snprintf(entry.szDeviceType, sizeof entry.szDeviceType, "%s", RASDT_Vpn);
        // The entry is written only when validation returns 0. Any other result dials with the
        // entry as it already stands.
        if (RasValidateEntryNameA(nullptr, argv[2]) == 0)
            RasSetEntryPropertiesA(nullptr, argv[2], &entry, sizeof entry, nullptr, 0);
        return Dial(argv, command == "dial-and-hold");
    }
    if (command == "list") {
        // Room for 16 records. Only the first gets dwSize. bytes carries the buffer's size in and
        // whatever the call reports out.
        std::vector<RASCONNA> records(16);
        records[0].dwSize = RASCONNA_SIZE;
        DWORD bytes = static_cast<DWORD>(records.size() * sizeof(RASCONNA));
        DWORD count = 0;
        DWORD rc = RasEnumConnectionsA(records.data(), &bytes, &count);
        printf("rc %u\n", static_cast<unsigned>(rc));
        // The rc line always comes first. Connection lines follow only when rc is 0.
        for (DWORD i = 0; rc == 0 && i < count; ++i)
            printf("conn %lu %s\n", HandleNumber(records[i].hrasconn), records[i].szEntryName);
        return 0;
    }
    if (command == "hangup" && argc == 3) {
        printf("rc %u\n", static_cast<unsigned>(RasHangUpA(HandleFrom(argv[2]))));
        return 0;
    }
    if (command == "stats" && argc == 3) {
        RAS_STATS stats;
        memset(&stats, 0, sizeof stats);
        stats.dwSize = RAS_STATS_SIZE;
        DWORD rc = RasGetConnectionStatistics(HandleFrom(argv[2]), &stats);
        // The duration is 0 from the memset when the call fails to fill it.
        printf("rc %u %u\n", static_cast<unsigned>(rc), static_cast<unsigned>(stats.dwConnectDuration));
        return 0;
    }
    // Wrong command or argument count exits 2, distinct from a refused dial's 1.
    fprintf(stderr, "usage: ras_helper dial|dial-and-hold <entry> <address> <user> <password> | list | "
                    "hangup <handle> | stats <handle>\n");
    return 2;
}
