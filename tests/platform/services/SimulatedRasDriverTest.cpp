/*
 * Exercises the simulated dial service through the RAS-style calls, with a SimulatedService
 * installed for each test. It covers a dial's full state walk, connection time measured on the
 * test's clock, enumeration and hang-up, failures injected by scenario text, refusal, link drops,
 * hang-up in the middle of a dial, and hang-up from inside the notifier. Notifications are
 * gathered by RasNotifications, and each test waits on them rather than sleeping. Scenario text is
 * sections of key=value lines, where [*] applies to any address.
 */
#include "platform/services/RasApi.h"
#include "tests/platform/services/RasTestSupport.h"
#include "tests/support/TestEnv.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace {

using qvpn::test::RasNotification;
using qvpn::test::RasNotifications;
using qvpn::test::SimulatedService;

const char kEntry[] = "Quorilan VPN Service";

// ASSERT inside a void helper returns only from the helper, so the calling test keeps running
// after a failure here.
void CreateEntry(const char* name = kEntry, const char* phonebook = nullptr) {
    RASENTRYA entry;
    memset(&entry, 0, sizeof entry);
    entry.dwSize = RASENTRYA_SIZE;
    entry.dwType = RASET_Vpn;
    strcpy(entry.szDeviceType, RASDT_Vpn);
    ASSERT_EQ(RasSetEntryPropertiesA(phonebook, name, &entry, sizeof entry, nullptr, 0), 0u);
}

// Notifier type 1 with the recording notifier, so every callback lands in RasNotifications.
DWORD Dial(const char* address, const char* user, const char* password, HRASCONN* handle,
           const char* entryName = kEntry, const char* phonebook = nullptr) {
    RASDIALPARAMSA params;
    memset(&params, 0, sizeof params);
    params.dwSize = RASDIALPARAMSA_SIZE;
    strcpy(params.szEntryName, entryName);
    strcpy(params.szPhoneNumber, address);
    strcpy(params.szUserName, user);
    strcpy(params.szPassword, password);
    return RasDialA(nullptr, phonebook, &params, 1, reinterpret_cast<LPVOID>(&RasNotifications::Notifier),
                    handle);
}

// The duration is written only when a pointer is given, and stays 0 if the call fails.
DWORD Stats(HRASCONN handle, DWORD* durationMs = nullptr) {
    RAS_STATS stats;
    memset(&stats, 0, sizeof stats);
    stats.dwSize = RAS_STATS_SIZE;
    DWORD rc = RasGetConnectionStatistics(handle, &stats);
    if (durationMs)
        *durationMs = stats.dwConnectDuration;
    return rc;
}

// Room for 8 connections. The result is cut down to the count reported, so no connections gives an
// empty vector.
std::vector<RASCONNA> Connections() {
    std::vector<RASCONNA> records(8);
    records[0].dwSize = RASCONNA_SIZE;
    DWORD bytes = static_cast<DWORD>(records.size() * sizeof(RASCONNA));
    DWORD count = 0;
    EXPECT_EQ(RasEnumConnectionsA(records.data(), &bytes, &count), 0u);
    records.resize(count);
    return records;
}

// The default scenario steps every millisecond. A full dial is 20 notifications: states 0 to 18,
// then Connected.
TEST(SimulatedService, DialWalksEveryStateOnItsOwnThreadAndComesUp) {
    SimulatedService service;
    CreateEntry();
    HRASCONN handle = nullptr;
    ASSERT_EQ(Dial("vpn1.example.com", "alice", "pw", &handle), 0u);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(RasNotifications::WaitForEnd());

    std::vector<RasNotification> events = RasNotifications::Events();
    std::vector<DWORD> states;
    for (const RasNotification& e : events) {
        states.push_back(e.state);
        EXPECT_EQ(e.handle, handle);
        EXPECT_EQ(e.message, static_cast<UINT>(WM_RASDIALEVENT));
        EXPECT_EQ(e.error, 0u);
        EXPECT_NE(e.thread, std::this_thread::get_id()) << "the notifier runs on the service's thread";
    }
    std::vector<DWORD> expected;
    for (DWORD s = 0; s <= 18; ++s)
        expected.push_back(s);
    expected.push_back(RASCS_Connected);
    EXPECT_EQ(states, expected);
    EXPECT_EQ(service.Recorder().LastDial().phoneNumber, "vpn1.example.com");

    // Time comes from the test clock, not real time. It is 0 just after connecting because the
    // clock has not moved, and 1999 after Advance(1999).
    DWORD ms = 0;
    EXPECT_EQ(Stats(handle, &ms), 0u);
    EXPECT_EQ(ms, 0u);
    service.Advance(1999);
    EXPECT_EQ(Stats(handle, &ms), 0u);
    EXPECT_EQ(ms, 1999u);

    std::vector<RASCONNA> listed = Connections();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].hrasconn, handle);
    EXPECT_STREQ(listed[0].szEntryName, kEntry);
    EXPECT_STREQ(listed[0].szDeviceType, "vpn");

    // After hang-up, statistics fail and the list is empty. A second hang-up of the same handle
    // gets ERROR_INVALID_HANDLE.
    EXPECT_EQ(RasHangUpA(handle), 0u);
    EXPECT_NE(Stats(handle), 0u) << "statistics stop with the hang-up";
    EXPECT_TRUE(Connections().empty());
    EXPECT_EQ(RasHangUpA(handle), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// name becomes the generated test's name suffix. error and state are what the final notification
// must carry.
struct FailureCase {
    const char* name;
    const char* scenario;
    const char* password;
    DWORD error;
    DWORD state;
};

class SimulatedFailures : public testing::TestWithParam<FailureCase> {};

// Only the last notification may carry an error. The failed connection stays listed until hung up,
// and hanging it up adds no notification.
TEST_P(SimulatedFailures, ErrorArrivesWithItsStateAndEndsTheDial) {
    const FailureCase& c = GetParam();
    SimulatedService service(c.scenario);
    CreateEntry();
    HRASCONN handle = nullptr;
    ASSERT_EQ(Dial("vpn1.example.com", "alice", c.password, &handle), 0u);
    ASSERT_TRUE(RasNotifications::WaitForEnd());
    std::vector<RasNotification> events = RasNotifications::Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().error, c.error);
    EXPECT_EQ(events.back().state, c.state);
    for (size_t i = 0; i + 1 < events.size(); ++i)
        EXPECT_EQ(events[i].error, 0u);
    EXPECT_NE(Stats(handle), 0u);
    EXPECT_EQ(Connections().size(), 1u) << "a failed dial is listed until it is hung up";
    EXPECT_EQ(RasHangUpA(handle), 0u);
    EXPECT_TRUE(Connections().empty());
    EXPECT_EQ(RasNotifications::Events().size(), events.size()) << "nothing follows the error";
}

// In WrongPassword, the Account line makes "wrong" fail, with code and state chosen by the driver.
// In the others, the Error and ErrorState lines choose them. NoAnswer's section applies only to
// that address.
INSTANTIATE_TEST_SUITE_P(
    Table, SimulatedFailures,
    testing::Values(
        FailureCase{"WrongPassword", "[*]\nStepDelay=1\nAccount=alice:right\n", "wrong", 691, 5},
        FailureCase{"NoAnswer", "[vpn1.example.com]\nStepDelay=1\nError=678\nErrorState=2\n", "pw", 678, 2},
        FailureCase{"AtTheFirstState", "[*]\nStepDelay=1\nError=800\nErrorState=0\n", "pw", 800, 0},
        FailureCase{"WhenConnected", "[*]\nStepDelay=1\nError=629\nErrorState=8192\n", "pw", 629,
                    RASCS_Connected}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(SimulatedService, RefusedDialStartsNothing) {
    // Refuse makes RasDialA return the code right away. handle stays null and nothing is listed.
    SimulatedService service("[*]\nRefuse=711\n");
    CreateEntry();
    HRASCONN handle = nullptr;
    EXPECT_EQ(Dial("vpn1.example.com", "alice", "pw", &handle), 711u);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(Connections().empty());
    // An unknown entry gets the missing-entry code rather than the scenario's refusal code.
    EXPECT_EQ(Dial("vpn1.example.com", "alice", "pw", &handle, "No Such Entry"),
              ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
}

TEST(SimulatedService, LinkDropsAfterItsTime) {
    // DropAfter=30 on this clock ends the link at 30000 ms. At 29999 it is still up, and one more
    // millisecond takes it down.
    SimulatedService service("[*]\nStepDelay=1\nDropAfter=30\n");
    CreateEntry();
    HRASCONN handle = nullptr;
    ASSERT_EQ(Dial("vpn1.example.com", "alice", "pw", &handle), 0u);
    ASSERT_TRUE(RasNotifications::WaitForEnd());
    service.Advance(29999);
    DWORD ms = 0;
    EXPECT_EQ(Stats(handle, &ms), 0u);
    EXPECT_EQ(ms, 29999u);
    service.Advance(1);
    EXPECT_NE(Stats(handle), 0u);
    EXPECT_TRUE(Connections().empty()) << "a dropped link is gone from the list";
    EXPECT_EQ(RasHangUpA(handle), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(SimulatedService, HangUpDuringDialStopsTheNotifications) {
    // HoldAtState stops the dial partway, so the hang-up lands while it is still dialing. The
    // count checked right after it must stay 2.
    SimulatedService service("[*]\nHoldAtState=1\n");
    CreateEntry();
    HRASCONN handle = nullptr;
    ASSERT_EQ(Dial("vpn1.example.com", "alice", "pw", &handle), 0u);
    ASSERT_TRUE(RasNotifications::WaitUntil([](auto& events) { return events.size() >= 2; }));
    EXPECT_EQ(RasHangUpA(handle), 0u);
    size_t heard = RasNotifications::Events().size();
    EXPECT_EQ(heard, 2u);
    EXPECT_TRUE(Connections().empty());
    // Another dial runs to its end; had the first gone on, its notifications would be among these.
    RasNotifications::Reset();
    // The scenario is rewritten before the second dial so that dial runs to its end.
    service.SetScenario("[*]\nStepDelay=1\n");
    HRASCONN second = nullptr;
    ASSERT_EQ(Dial("vpn1.example.com", "alice", "pw", &second), 0u);
    ASSERT_TRUE(RasNotifications::WaitForEnd());
    for (const RasNotification& e : RasNotifications::Events())
        EXPECT_EQ(e.handle, second);
    RasHangUpA(second);
}

TEST(SimulatedService, NotifierMayHangUpItsOwnDial) {
    SimulatedService service;
    CreateEntry();
    // Static because only a lambda without captures converts to RASDIALFUNC1. s_rc starts at 1, so
    // 0 shows the hang-up ran and succeeded.
    static HRASCONN s_handle = nullptr;
    static DWORD s_rc = 1;
    RASDIALPARAMSA params;
    memset(&params, 0, sizeof params);
    params.dwSize = RASDIALPARAMSA_SIZE;
    strcpy(params.szEntryName, kEntry);
    strcpy(params.szUserName, "alice");
    strcpy(params.szPassword, "pw");
    strcpy(params.szPhoneNumber, "vpn1.example.com");
    // Hangs up on state 3 and still records it, so exactly 4 notifications are expected and none
    // after.
    RASDIALFUNC1 hangUpAtThree = [](HRASCONN h, UINT m, RASCONNSTATE state, DWORD error, DWORD ext) {
        if (state == 3)
            s_rc = RasHangUpA(h);
        RasNotifications::Notifier(h, m, state, error, ext);
    };
    ASSERT_EQ(RasDialA(nullptr, nullptr, &params, 1, reinterpret_cast<LPVOID>(hangUpAtThree), &s_handle), 0u);
    ASSERT_TRUE(RasNotifications::WaitUntil([](auto& events) { return events.size() >= 4; }));
    service.Restart(); // waits for the dial thread: whatever it would still say is said by now
    EXPECT_EQ(RasNotifications::Events().size(), 4u);
    EXPECT_EQ(s_rc, 0u);
}

} // namespace
