#pragma once
// The real client program run by a test: a copy in a program folder whose name has a blank and
// Korean letters, its INI file naming the service, a stand-in updater beside it that leaves a
// marker, and a working folder of its own. The program writes what it shows to an event file
// (QVPN_TEST_EVENTS), which the test waits on.

#include "tests/support/ChildProcess.h"

#include <string>
#include <vector>

namespace qvpn::test {

class StartupProgram {
public:
    // `baseUrl` goes into "Quorilan VPN.ini" beside the copy.
    explicit StartupProgram(const std::string& baseUrl);

    // Starts one copy of the program with its own event file (and `env` on top of ours); false when
    // it could not start.
    bool Start(ChildProcess& child, const std::string& events,
               const std::vector<std::pair<std::string, std::string>>& env = {});
    // Waits for a top-level window to be painted; false when `timeoutMs` passed or the copy ended.
    static bool WaitForWindow(const std::string& events, ChildProcess& child, int timeoutMs);
    // The message boxes recorded: "caption\ttext\ttype" each.
    static std::vector<std::string> Boxes(const std::string& events);

    // What the stand-in updater saw: its working folder and argument count, once it ran.
    bool WaitForHandOver(int timeoutMs);
    std::string HandOverFolder() const;
    std::string HandOverArguments() const;
    // "Ver" in the registry as the updater found it when it started; empty when it had none.
    std::string VerAtHandOver() const;
    bool HandedOver() const;

    const std::string& ProgramFolder() const { return m_programFolder; }
    const std::string& WorkFolder() const { return m_work; }

private:
    std::string m_programFolder;
    std::string m_work;
    std::string m_marker;
    std::string m_snapshot;
};

// "Ver" in the current user's registry (no trailing NUL); `exists` false when the value is missing.
std::string StoredVer(bool* exists = nullptr);
// Writes "Ver" (nullptr: only makes the key).
void StoreVer(const char* text);

// A loopback port on which nothing listens.
int ClosedPort();

} // namespace qvpn::test
