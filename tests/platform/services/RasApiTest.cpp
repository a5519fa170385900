/*
 * Tests the RAS-style C functions (RasDialA, RasEnumConnectionsA, RasHangUpA,
 * RasGetConnectionStatistics and others) on top of whichever RasDriver is installed. Most tests
 * install a SimulatedService, create the entry and dial until RasNotifications sees the end. The
 * AcrossProcesses fixture sets the driver and scenario through environment variables. It runs the
 * ras_helper program in a child process via RunHelper, checking that a connection recorded in the
 * shared runtime table can be listed, read and hung up from another process, and dropped when its
 * dialer dies.
 */
#include "platform/services/RasApi.h"
#include "platform/base/String.h"
#include "platform/services/RasConnectionTable.h"
#include "tests/platform/services/RasTestSupport.h"
#include "tests/support/TestEnv.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qvpn::test::RasNotifications;
using qvpn::test::ScopedRasDriver;
using qvpn::test::SimulatedService;

const char kEntry[] = "Quorilan VPN Service";

// Builds a fully terminated, current-size record for kEntry; only the server address varies.
RASDIALPARAMSA Params(const char* address = "vpn1.example.com") {
    RASDIALPARAMSA params;
    memset(&params, 0, sizeof params);
    params.dwSize = RASDIALPARAMSA_SIZE;
    strcpy(params.szEntryName, kEntry);
    strcpy(params.szPhoneNumber, address);
    strcpy(params.szUserName, "alice");
    strcpy(params.szPassword, "pw");
    return params;
}

// A zeroed entry carrying only its size is enough to create kEntry. The ASSERT leaves only this
// helper on failure, not the calling test.
void CreateEntry() {
    RASENTRYA entry;
    memset(&entry, 0, sizeof entry);
    entry.dwSize = RASENTRYA_SIZE;
    ASSERT_EQ(RasSetEntryPropertiesA(nullptr, kEntry, &entry, sizeof entry, nullptr, 0), 0u);
}

// Notifier type 1 with the RasNotifications callback. EXPECT rather than ASSERT means the handle
// is returned even when the dial fails, so callers still hang it up.
HRASCONN DialToTheEnd() {
    RASDIALPARAMSA params = Params();
    HRASCONN handle = nullptr;
    EXPECT_EQ(RasDialA(nullptr, nullptr, &params, 1, reinterpret_cast<LPVOID>(&RasNotifications::Notifier),
                       &handle),
              0u);
    EXPECT_TRUE(RasNotifications::WaitForEnd());
    return handle;
}

DWORD Stats(HRASCONN handle) {
    RAS_STATS stats;
    memset(&stats, 0, sizeof stats);
    stats.dwSize = RAS_STATS_SIZE;
    return RasGetConnectionStatistics(handle, &stats);
}

// Code 691 has an exact Korean text, and each listed code has a text of its own. An unknown code
// gets the generic text with its number in it. A 10-byte buffer cannot hold the 691 text and is
// refused.
TEST(RasApi, ErrorTextsAreTheServicesOwn) {
    char buffer[256];
    ASSERT_EQ(RasGetErrorStringA(691, buffer, sizeof buffer), 0u);
    EXPECT_EQ(CString(buffer), KSTR("사용자 이름 또는 암호가 올바르지 않습니다."));
    for (UINT code : {678u, 800u, 629u, 711u, 623u}) {
        ASSERT_EQ(RasGetErrorStringA(code, buffer, sizeof buffer), 0u);
        EXPECT_EQ(CString(buffer).Find(KSTR("알 수 없는")), -1) << code << " has a text of its own";
    }
    ASSERT_EQ(RasGetErrorStringA(4242, buffer, sizeof buffer), 0u);
    EXPECT_NE(CString(buffer).Find(KSTR("알 수 없는")), -1);
    EXPECT_NE(CString(buffer).Find("4242"), -1) << "an unknown code is named in its text";
    EXPECT_EQ(RasGetErrorStringA(691, buffer, 10), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// Both an empty name and "modem" give a driver that fails every call with 711 and never hands out
// a handle.
TEST(RasApi, WithoutAConfiguredServiceEveryOperationFailsWith711) {
    std::unique_ptr<qvpn::RasDriver> none = qvpn::MakeRasDriver("");
    ScopedRasDriver installed(none.get());
    RASENTRYA entry;
    memset(&entry, 0, sizeof entry);
    entry.dwSize = RASENTRYA_SIZE;
    RASDIALPARAMSA params = Params();
    HRASCONN handle = nullptr;
    DWORD bytes = 0, count = 0;
    EXPECT_EQ(RasValidateEntryNameA(nullptr, kEntry), 711u);
    EXPECT_EQ(RasSetEntryPropertiesA(nullptr, kEntry, &entry, sizeof entry, nullptr, 0), 711u);
    EXPECT_EQ(RasDialA(nullptr, nullptr, &params, 1, reinterpret_cast<LPVOID>(&RasNotifications::Notifier),
                       &handle),
              711u);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(RasEnumConnectionsA(nullptr, &bytes, &count), 711u);
    EXPECT_EQ(RasHangUpA(reinterpret_cast<HRASCONN>(1)), 711u);
    EXPECT_EQ(Stats(reinterpret_cast<HRASCONN>(1)), 711u);
    std::unique_ptr<qvpn::RasDriver> unknown = qvpn::MakeRasDriver("modem");
    ScopedRasDriver installedUnknown(unknown.get());
    EXPECT_EQ(RasValidateEntryNameA(nullptr, kEntry), 711u);
}

// Each malformed request must be refused before reaching the service, which is why the recorder
// counts no Dial at all: an older record size, a password with no NUL, and notifier type 0.
TEST(RasApi, RecordsOfAnotherVersionOrUnterminatedTextsAreRefused) {
    SimulatedService service;
    CreateEntry();
    HRASCONN handle = nullptr;
    LPVOID notifier = reinterpret_cast<LPVOID>(&RasNotifications::Notifier);
    RASDIALPARAMSA params = Params();
    params.dwSize = 1052; // the version without the sub-entry and callback id
    EXPECT_EQ(RasDialA(nullptr, nullptr, &params, 1, notifier, &handle),
              static_cast<DWORD>(ERROR_INVALID_SIZE));
    params = Params();
    memset(params.szPassword, 'x', sizeof params.szPassword);
    EXPECT_EQ(RasDialA(nullptr, nullptr, &params, 1, notifier, &handle),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    params = Params();
    EXPECT_EQ(RasDialA(nullptr, nullptr, &params, 0, notifier, &handle),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(service.Recorder().Calls("Dial"), 0);

    RASENTRYA entry;
    memset(&entry, 0, sizeof entry);
    entry.dwSize = 1000;
    EXPECT_EQ(RasSetEntryPropertiesA(nullptr, kEntry, &entry, sizeof entry, nullptr, 0), ERROR_INVALID_SIZE);
    RAS_STATS stats;
    memset(&stats, 0, sizeof stats);
    stats.dwSize = 64;
    EXPECT_EQ(RasGetConnectionStatistics(reinterpret_cast<HRASCONN>(1), &stats), ERROR_INVALID_SIZE);
    RASCONNA conn;
    memset(&conn, 0, sizeof conn);
    // The buffer is large enough, but conn.dwSize is 0, so the record size check fails.
    DWORD bytes = sizeof conn, count = 0;
    EXPECT_EQ(RasEnumConnectionsA(&conn, &bytes, &count), ERROR_INVALID_SIZE);
}

TEST(RasApi, EnumerationTellsTheSizeItNeeds) {
    SimulatedService service;
    CreateEntry();
    HRASCONN first = DialToTheEnd();
    RasNotifications::Reset();
    HRASCONN second = DialToTheEnd();

    RASCONNA probe;
    memset(&probe, 0, sizeof probe);
    probe.dwSize = RASCONNA_SIZE;
    DWORD bytes = 0, count = 0;
    // With bytes at 0 the call fails but reports the need: 2 connections times sizeof(RASCONNA).
    ASSERT_EQ(RasEnumConnectionsA(&probe, &bytes, &count), ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(bytes, 2 * sizeof(RASCONNA));
    std::vector<RASCONNA> records(2);
    records[0].dwSize = RASCONNA_SIZE;
    ASSERT_EQ(RasEnumConnectionsA(records.data(), &bytes, &count), 0u);
    EXPECT_EQ(records[0].hrasconn, first) << "oldest first";
    EXPECT_EQ(records[1].hrasconn, second);
    EXPECT_EQ(records[1].dwSize, RASCONNA_SIZE);
    RasHangUpA(first);
    RasHangUpA(second);
}

TEST(RasApi, DamagedRuntimeFileMeansNoConnections) {
    SimulatedService service;
    CreateEntry();
    HRASCONN handle = DialToTheEnd();
    std::string table = service.Options().connectionTable;
    std::string text = qvpn::test::ReadFile(table);
    ASSERT_NE(text.find("conn "), std::string::npos);
    // This appends a conn line with a non-numeric field, a 5000-character line and another
    // malformed conn line. Only the original connection must survive the parse.
    qvpn::test::WriteFile(table,
                          text + "conn 99 zz\n" + std::string(5000, 'x') + "\nconn 7 0 0 1 1 0 zz - -\n");
    std::vector<qvpn::RasConnectionInfo> list;
    ASSERT_EQ(service.Driver().EnumConnections(list), 0u);
    ASSERT_EQ(list.size(), 1u) << "lines it cannot read are dropped, the rest kept";
    EXPECT_EQ(list[0].handle, handle);
    // Once the whole table is unreadable, the handle is no longer found, so statistics fail.
    qvpn::test::WriteFile(table, "garbage\n");
    EXPECT_NE(Stats(handle), 0u);
}

// Runs ras_helper with the configured (simulated) service; returns its output once it ends.
std::string RunHelper(const std::vector<std::string>& args, pid_t* heldPid = nullptr) {
    // The helper's stdout goes into a pipe. If execv fails, the child exits with 127, so the
    // output is empty.
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::string exe = qvpn::test::HelperDir() + "/ras_helper";
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string output;
    char buffer[256];
    ssize_t n;
    // A held helper is left running once it has said it is dialing.
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<size_t>(n));
        // With heldPid set, reading stops at the first complete line containing "dialing ". The
        // child keeps running, and the caller must kill and reap it.
        if (heldPid && output.find("dialing ") != std::string::npos && output.back() == '\n')
            break;
    }
    close(out[0]);
    if (heldPid)
        *heldPid = pid;
    else
        waitpid(pid, nullptr, 0);
    return output;
}

// Returns the decimal number after "word " in the output. For example, "handle 42\n" with word
// "handle" gives 42. A missing word or a non-number gives 0.
unsigned long HandleIn(const std::string& output, const std::string& word) {
    size_t at = output.find(word + " ");
    return at == std::string::npos ? 0 : strtoul(output.c_str() + at + word.size() + 1, nullptr, 10);
}

// The configured service of this process and of the helpers: the simulated one on this test's files.
class AcrossProcesses : public testing::Test {
protected:
    void SetUp() override {
        // Every process started from the test inherits these variables. The slow.example.com
        // section sets HoldAtState=1, which the last test uses to keep a dial in progress.
        setenv("QVPN_DIALUP_DRIVER", "simulated", 1);
        std::string scenario = qvpn::test::TestRoot() + "/scenario.ini";
        qvpn::test::WriteFile(scenario, "[*]\nStepDelay=1\n[slow.example.com]\nHoldAtState=1\n");
        setenv("QVPN_DIALUP_SCENARIO", scenario.c_str(), 1);
        m_driver = std::make_unique<qvpn::SimulatedRasDriver>(qvpn::SimulatedRasDriver::DefaultOptions());
        m_installed = std::make_unique<ScopedRasDriver>(m_driver.get());
        RasNotifications::Reset();
    }
    void TearDown() override {
        // The driver is uninstalled before it is destroyed, so the C functions never see a freed
        // driver.
        m_installed.reset();
        m_driver.reset();
        unsetenv("QVPN_DIALUP_DRIVER");
        unsetenv("QVPN_DIALUP_SCENARIO");
    }
    std::unique_ptr<qvpn::SimulatedRasDriver> m_driver;
    std::unique_ptr<ScopedRasDriver> m_installed;
};

TEST_F(AcrossProcesses, ConnectionOfAnEndedProcessIsFoundReadAndHungUp) {
    // The helper dials and exits. Its output carries the handle number and the final state line,
    // 8192 being RASCS_Connected, with error 0.
    std::string said = RunHelper({"dial", kEntry, "vpn1.example.com", "alice", "pw"});
    unsigned long number = HandleIn(said, "handle");
    ASSERT_NE(number, 0u) << said;
    ASSERT_NE(said.find("state 8192 0"), std::string::npos) << said;
    HRASCONN handle = reinterpret_cast<HRASCONN>(static_cast<uintptr_t>(number));

    std::vector<qvpn::RasConnectionInfo> list;
    ASSERT_EQ(m_driver->EnumConnections(list), 0u);
    ASSERT_EQ(list.size(), 1u) << "the link outlives the process that dialed it";
    EXPECT_EQ(list[0].handle, handle);
    EXPECT_EQ(list[0].entryName, kEntry);
    EXPECT_EQ(Stats(handle), 0u);
    EXPECT_EQ(RasHangUpA(handle), 0u);
    // After the hang-up, the helper lists no conn lines, only its return code.
    EXPECT_EQ(RunHelper({"list"}), "rc 0\n");
}

TEST_F(AcrossProcesses, ConnectionDialedHereIsHungUpByAnotherProcess) {
    CreateEntry();
    HRASCONN handle = DialToTheEnd();
    unsigned long number = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle));
    // Each connection is listed as "conn <handle> <entry name>".
    EXPECT_EQ(RunHelper({"list"}), "rc 0\nconn " + std::to_string(number) + " " + kEntry + "\n");
    EXPECT_EQ(RunHelper({"stats", std::to_string(number)}).substr(0, 5), "rc 0 ");
    EXPECT_EQ(RunHelper({"hangup", std::to_string(number)}), "rc 0\n");
    // Another process hung the link up, so the handle is unknown here as well.
    EXPECT_NE(Stats(handle), 0u);
}

TEST_F(AcrossProcesses, DialOfAProcessThatDiedIsGone) {
    pid_t held = -1;
    std::string said = RunHelper({"dial-and-hold", kEntry, "slow.example.com", "alice", "pw"}, &held);
    ASSERT_GT(held, 0);
    ASSERT_NE(HandleIn(said, "dialing"), 0u) << said;
    std::vector<qvpn::RasConnectionInfo> list;
    ASSERT_EQ(m_driver->EnumConnections(list), 0u);
    EXPECT_EQ(list.size(), 1u) << "a dial in progress is listed";
    // SIGKILL gives the helper no chance to clean up. Even so, its unfinished dial must no longer
    // be listed.
    kill(held, SIGKILL);
    waitpid(held, nullptr, 0);
    ASSERT_EQ(m_driver->EnumConnections(list), 0u);
    EXPECT_TRUE(list.empty());
}

} // namespace
