/*
 * Tests CVpnDialer against a SimulatedService whose Recorder shows the calls made on it. Entry
 * creation must write one fixed entry and leave an existing one alone. A dial reports its states
 * from another thread and is timed in whole seconds of the simulated clock. Hang-up uses the
 * dialer's own handle or finds the entry's connection by name, and too-long texts are refused.
 * Each test builds its own service before any call.
 */
#include "client/dialer/VpnDialer.h"
#include "platform/services/Phonebook.h"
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

// 4 and 1 become the entry's network protocols and framing protocol. An empty phonebook text means
// the default phonebook.
DWORD CreateClientEntry(LPCSTR phonebook = "", LPCSTR name = kEntry) {
    return CVpnDialer::CreateEntry(name, "vpn", "", 4, 1, "", phonebook);
}

// Waits for the final notification only when Dial accepts, so a refused dial returns its code at
// once.
DWORD DialToTheEnd(CVpnDialer& dialer, LPCSTR entry = kEntry, LPCSTR phonebook = "") {
    RasNotifications::Reset();
    DWORD rc =
        dialer.Dial(entry, &RasNotifications::Notifier, "vpn1.example.com", "alice", "pw", "", phonebook);
    if (rc == 0) {
        EXPECT_TRUE(RasNotifications::WaitForEnd());
    }
    return rc;
}

TEST(CVpnDialer, CreateEntryWritesThePptpFirstVpnEntry) {
    SimulatedService service;
    ASSERT_EQ(CreateClientEntry(), 0u);

    RASENTRYA expected;
    // Zeroing both structs first lets memcmp compare every byte, so any field the dialer does not
    // set must stay zero.
    memset(&expected, 0, sizeof expected);
    expected.dwSize = 2884;
    expected.dwfOptions = 0x0F100510;
    expected.dwfNetProtocols = 4;
    expected.dwFramingProtocol = 1;
    strcpy(expected.szDeviceType, "vpn");
    expected.dwType = 2;
    expected.dwEncryptionType = 3;
    expected.dwVpnStrategy = 2;
    expected.dwfOptions2 = 4;
    expected.dwRedialCount = 3;
    expected.dwRedialPause = 60;

    RASENTRYA read;
    memset(&read, 0, sizeof read);
    read.dwSize = RASENTRYA_SIZE;
    DWORD size = sizeof read;
    ASSERT_EQ(RasGetEntryPropertiesA(nullptr, kEntry, &read, &size, nullptr, nullptr), 0u);
    EXPECT_EQ(memcmp(&read, &expected, sizeof read), 0);
}

TEST(CVpnDialer, CreateEntryLeavesAnExistingEntryAsItIs) {
    SimulatedService service;
    std::string path = service.Options().defaultPhonebook;
    // The stored name differs from kEntry only in case, yet it counts as the same entry: code 183,
    // the file untouched and no properties written.
    qvpn::test::WriteFile(path, "[quorilan vpn SERVICE]\nType=1\nPhoneNumber=set by hand\nRedialCount=9\n");
    std::string before = qvpn::test::ReadFile(path);
    EXPECT_EQ(CreateClientEntry(), 183u);
    EXPECT_EQ(qvpn::test::ReadFile(path), before);
    EXPECT_EQ(service.Recorder().Calls("SetEntryProperties"), 0);

    std::string other = qvpn::test::TestRoot() + "/other.pbk";
    EXPECT_EQ(CreateClientEntry(other.c_str()), 0u) << "another phonebook holds no such entry yet";
    EXPECT_EQ(CreateClientEntry(other.c_str()), 183u);
}

TEST(CVpnDialer, DialReportsFromAnotherThreadAndCountsWholeSeconds) {
    SimulatedService service;
    ASSERT_EQ(CreateClientEntry(), 0u);
    CVpnDialer dialer;
    EXPECT_FALSE(dialer.IsConnected());
    ASSERT_EQ(DialToTheEnd(dialer), 0u);

    std::vector<RasNotification> events = RasNotifications::Events();
    ASSERT_EQ(events.size(), 20u);
    for (size_t i = 0; i < events.size(); ++i) {
        // Nineteen progress states, 0 to 18, come first, then RASCS_Connected, each from a thread
        // other than the test's.
        EXPECT_EQ(events[i].state, i < 19 ? i : DWORD(RASCS_Connected));
        EXPECT_NE(events[i].thread, std::this_thread::get_id());
    }
    qvpn::RasDialRequest request = service.Recorder().LastDial();
    EXPECT_EQ(request.entryName, kEntry);
    EXPECT_EQ(request.phoneNumber, "vpn1.example.com");
    EXPECT_EQ(request.userName, "alice");
    EXPECT_EQ(request.phonebook, "") << "an empty phonebook text is the default phonebook";

    EXPECT_TRUE(dialer.IsConnected());
    // Starts at -7 so a value that is never written stays visible.
    int seconds = -7;
    const struct {
        int64_t advanceMs;
        int seconds;
    } steps[] = {{999, 0}, {1000, 1}, {57001, 59}, {1000, 60}, {3539000, 3599}, {1999, 3600}, {1000, 3601}};
    for (const auto& step : steps) {
        service.Advance(step.advanceMs);
        ASSERT_EQ(dialer.GetConnectSeconds(seconds), 0);
        EXPECT_EQ(seconds, step.seconds);
    }

    EXPECT_TRUE(dialer.HangUp(kEntry));
    EXPECT_FALSE(dialer.IsConnected());
    seconds = 42;
    EXPECT_EQ(dialer.GetConnectSeconds(seconds), -1);
    EXPECT_EQ(seconds, 42) << "untouched when the statistics cannot be read";
}

// A fresh dialer has no handle. With no connection of its own entry, it must not call the
// service's HangUp, even while another entry is connected.
TEST(CVpnDialer, HangUpWithoutHandleOrConnectionLeavesTheServiceAlone) {
    SimulatedService service;
    ASSERT_EQ(CreateClientEntry(), 0u);
    ASSERT_EQ(CreateClientEntry("", "Other Service"), 0u);
    CVpnDialer dialer;
    EXPECT_FALSE(dialer.HangUp(kEntry));

    CVpnDialer other;
    ASSERT_EQ(DialToTheEnd(other, "Other Service"), 0u);
    EXPECT_FALSE(dialer.HangUp(kEntry)) << "a connection of another entry is not ours";
    EXPECT_EQ(service.Recorder().Calls("HangUp"), 0);
    EXPECT_TRUE(other.IsConnected());
}

TEST(CVpnDialer, HangUpWithoutHandleFindsTheEntrysConnection) {
    SimulatedService service;
    ASSERT_EQ(CreateClientEntry(), 0u);
    CVpnDialer earlier;
    ASSERT_EQ(DialToTheEnd(earlier), 0u);
    service.Restart(); // as when the client starts again

    CVpnDialer dialer;
    HRASCONN found = nullptr;
    // The new dialer never dialed, so it can only hang up by finding the entry's connection, the
    // same handle FindConnection gives.
    ASSERT_TRUE(CVpnDialer::FindConnection(kEntry, &found));
    EXPECT_TRUE(dialer.HangUp(kEntry));
    ASSERT_EQ(service.Recorder().HungUp().size(), 1u);
    EXPECT_EQ(service.Recorder().HungUp()[0], found);
    EXPECT_FALSE(earlier.IsConnected());
}

TEST(CVpnDialer, HangUpAfterTheLinkDroppedUsesTheStoredHandle) {
    // Here the link drops by the time 5000 ms pass. HangUp still sends the stored handle, exactly
    // once, and reports the service's refusal as false.
    SimulatedService service("[*]\nStepDelay=1\nDropAfter=5\n");
    ASSERT_EQ(CreateClientEntry(), 0u);
    CVpnDialer dialer;
    ASSERT_EQ(DialToTheEnd(dialer), 0u);
    HRASCONN handle = RasNotifications::Events().back().handle;
    EXPECT_TRUE(dialer.IsConnected());
    service.Advance(5000);
    EXPECT_FALSE(dialer.IsConnected());
    int seconds = 0;
    EXPECT_EQ(dialer.GetConnectSeconds(seconds), -1);
    EXPECT_FALSE(dialer.HangUp(kEntry)) << "the service refuses a handle it no longer knows";
    ASSERT_EQ(service.Recorder().HungUp().size(), 1u);
    EXPECT_EQ(service.Recorder().HungUp()[0], handle);
}

TEST(CVpnDialer, HangUpCancelsADialInProgress) {
    // The dial is held at state 0, so HangUp cancels it mid-dial. Afterwards no connection is
    // found, and no notification arrives after the service restarts.
    SimulatedService service("[*]\nHoldAtState=0\n");
    ASSERT_EQ(CreateClientEntry(), 0u);
    CVpnDialer dialer;
    RasNotifications::Reset();
    ASSERT_EQ(dialer.Dial(kEntry, &RasNotifications::Notifier, "vpn1.example.com", "alice", "pw", "", ""),
              0u);
    ASSERT_TRUE(RasNotifications::WaitUntil([](auto& events) { return !events.empty(); }));
    EXPECT_FALSE(dialer.IsConnected()) << "no statistics while dialing";
    EXPECT_TRUE(dialer.HangUp(kEntry));
    size_t heard = RasNotifications::Events().size();
    HRASCONN found = nullptr;
    EXPECT_FALSE(CVpnDialer::FindConnection(kEntry, &found));
    service.Restart(); // ends the dial thread; a notification it still made would now be in the list
    EXPECT_EQ(RasNotifications::Events().size(), heard);
}

TEST(CVpnDialer, FindConnectionTakesTheLastOfNamesThatDifferOnlyInCase) {
    SimulatedService service;
    std::string bookA = qvpn::test::TestRoot() + "/a.pbk";
    std::string bookB = qvpn::test::TestRoot() + "/b.pbk";
    ASSERT_EQ(CreateClientEntry(bookA.c_str(), "QUORILAN VPN SERVICE"), 0u);
    ASSERT_EQ(CreateClientEntry(bookB.c_str(), "quorilan vpn service"), 0u);
    ASSERT_EQ(CreateClientEntry("", "Other Service"), 0u);

    // A non-null dummy value shows whether a failed search writes found.
    HRASCONN found = reinterpret_cast<HRASCONN>(0x55);
    EXPECT_FALSE(CVpnDialer::FindConnection(kEntry, &found));
    EXPECT_EQ(found, reinterpret_cast<HRASCONN>(0x55)) << "untouched when nothing matches";

    CVpnDialer first, second, other;
    ASSERT_EQ(DialToTheEnd(first, "QUORILAN VPN SERVICE", bookA.c_str()), 0u);
    HRASCONN firstHandle = RasNotifications::Events().back().handle;
    ASSERT_EQ(DialToTheEnd(second, "quorilan vpn service", bookB.c_str()), 0u);
    HRASCONN secondHandle = RasNotifications::Events().back().handle;
    ASSERT_EQ(DialToTheEnd(other, "Other Service"), 0u);

    // Both dialed names differ from kEntry only in case. The one dialed later is found first, and
    // once it hangs up, the earlier one is found.
    ASSERT_TRUE(CVpnDialer::FindConnection(kEntry, &found));
    EXPECT_EQ(found, secondHandle);
    EXPECT_TRUE(second.HangUp(kEntry));
    ASSERT_TRUE(CVpnDialer::FindConnection(kEntry, &found));
    EXPECT_EQ(found, firstHandle);
}

TEST(CVpnDialer, KoreanEntryNamesMatchByteForByte) {
    SimulatedService service;
    CString name = KSTR("쿼릴란 VPN");
    ASSERT_EQ(CreateClientEntry("", name), 0u);
    CVpnDialer dialer;
    ASSERT_EQ(DialToTheEnd(dialer, name), 0u);
    HRASCONN found = nullptr;
    // The ASCII letters match regardless of case, but a different first Hangul syllable does not
    // match.
    EXPECT_TRUE(CVpnDialer::FindConnection(KSTR("쿼릴란 vpn"), &found));
    EXPECT_FALSE(CVpnDialer::FindConnection(KSTR("퀴릴란 VPN"), &found));
}

struct LongCase {
    const char* name;
    std::string address, user, password, domain;
    // expected is the Dial result: 0 when accepted, 87 when a text is refused.
    DWORD expected;
};

class DialTexts : public testing::TestWithParam<LongCase> {};

TEST_P(DialTexts, TooLongIsRefusedNotCut) {
    SimulatedService service;
    ASSERT_EQ(CreateClientEntry(), 0u);
    const LongCase& c = GetParam();
    CVpnDialer dialer;
    RasNotifications::Reset();
    DWORD rc = dialer.Dial(kEntry, &RasNotifications::Notifier, c.address.c_str(), c.user.c_str(),
                           c.password.c_str(), c.domain.c_str(), "");
    EXPECT_EQ(rc, c.expected);
    if (rc == 0) {
        EXPECT_TRUE(RasNotifications::WaitForEnd());
        // The accepted password reaches the service whole, not cut.
        EXPECT_EQ(service.Recorder().LastDial().password, c.password);
        EXPECT_TRUE(dialer.HangUp(kEntry));
    } else {
        EXPECT_EQ(service.Recorder().Calls("Dial"), 0);
    }
}

// The first case sits at each limit: 128 address, 256 user, 256 password and 15 domain characters.
// Each other case has one character too many in a single field, and a refused dial never reaches
// the service.
INSTANTIATE_TEST_SUITE_P(Table, DialTexts,
                         testing::Values(LongCase{"Longest", std::string(128, 'a'), std::string(256, 'u'),
                                                  std::string(256, 'p'), std::string(15, 'd'), 0},
                                         LongCase{"Address", std::string(129, 'a'), "u", "p", "", 87},
                                         LongCase{"User", "a", std::string(257, 'u'), "p", "", 87},
                                         LongCase{"Password", "a", "u", std::string(257, 'p'), "", 87},
                                         LongCase{"Domain", "a", "u", "p", std::string(16, 'd'), 87}),
                         [](const testing::TestParamInfo<LongCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(CVpnDialer, RefusedDialLeavesNothingToHangUp) {
    // The service refuses each dial with 800, which Dial returns as is. An unknown entry name
    // gives 623.
    SimulatedService service("[*]\nRefuse=800\n");
    ASSERT_EQ(CreateClientEntry(), 0u);
    CVpnDialer dialer;
    EXPECT_EQ(dialer.Dial(kEntry, &RasNotifications::Notifier, "vpn1.example.com", "alice", "pw", "", ""),
              800u);
    EXPECT_FALSE(dialer.IsConnected());
    EXPECT_FALSE(dialer.HangUp(kEntry));
    EXPECT_EQ(service.Recorder().Calls("HangUp"), 0);
    EXPECT_EQ(dialer.Dial("No Such Entry", &RasNotifications::Notifier, "a", "u", "p", "", ""), 623u);
}

} // namespace
