// The NetworkManager driver against our stand-in of NetworkManager's D-Bus interface on a private
// system bus: entries, dials and their states, the secret agent, hang-up, enumeration, duration.

#include "platform/base/String.h"
#include "platform/services/NmStateMap.h"
#include "platform/services/UnavailableRasDriver.h"
#include "tests/platform/services/NetworkManagerStandIn.h"
#include "tests/platform/services/RasTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using qvpn::NetworkManagerRasDriver;
using qvpn::RasDialRequest;
using qvpn::test::ClientEntry;
using qvpn::test::RasNotification;
using qvpn::test::RasNotifications;
using qvpn::test::ScopedRasDriver;

// The entry name becomes the profile's id. Enumeration later matches it without regard to case.
const char kEntry[] = "Quorilan VPN Service";

// A profile as the driver writes it, for scripts that start with the entry in place.
std::string EntryProfile(const std::string& id, const std::string& extraData = "") {
    return "{\"connection\": {\"id\": \"" + id +
           "\", \"uuid\": \"8d6c0d3e-0000-4000-8000-000000000001\", \"type\": \"vpn\"}, \"vpn\": "
           "{\"service-type\": "
           "\"org.freedesktop.NetworkManager.pptp\", \"data\": {\"password-flags\": \"2\"" +
           extraData + "}}, \"ipv4\": {\"method\": \"auto\", \"never-default\": false}}";
}

std::string Script(const std::string& activation, const std::string& password = "pass word") {
    return "{\"activation\": \"" + activation + "\", \"password\": \"" + password + "\", \"connections\": [" +
           EntryProfile(kEntry) + "]}";
}

// Builds a dial request for the entry. The notifier records every state event in RasNotifications.
RasDialRequest Request(const std::string& address = "vpn1.quorilan.example",
                       const std::string& password = "pass word") {
    RasDialRequest request;
    request.entryName = kEntry;
    request.phoneNumber = address;
    request.userName = "subscriber";
    request.password = password;
    request.notifier = &RasNotifications::Notifier;
    return request;
}

// Reduces the recorded events to (state, error) pairs so they compare directly with the tables
// below.
std::vector<std::pair<DWORD, DWORD>> StatesAndErrors() {
    std::vector<std::pair<DWORD, DWORD>> out;
    for (const RasNotification& n : RasNotifications::Events())
        out.emplace_back(n.state, n.error);
    return out;
}

// Looks up the text for a RAS code. A non-zero return is reported as a test failure, and the
// buffer is then used as it is.
CString ErrorText(DWORD code) {
    char buffer[256];
    EXPECT_EQ(RasGetErrorStringA(code, buffer, sizeof buffer), 0u);
    return CString(buffer);
}

class NetworkManagerDriver : public qvpn::test::NetworkManagerStandIn {
protected:
    void SetUp() override {
        NetworkManagerStandIn::SetUp();
        RasNotifications::Reset();
    }

    // Dials and waits for the connected state.
    HRASCONN Connect() {
        HRASCONN handle = nullptr;
        EXPECT_EQ(Driver().Dial(Request(), handle), 0u);
        EXPECT_TRUE(RasNotifications::WaitForEnd()) << Log();
        EXPECT_EQ(RasNotifications::Events().back().state, RASCS_Connected) << Log();
        return handle;
    }
};

TEST_F(NetworkManagerDriver, EntryBecomesAPptpProfileWithTheMappedSettings) {
    StartStandIn("{}");
    ASSERT_EQ(Driver().ValidateEntryName("", kEntry), 0u);
    RASENTRYA entry = ClientEntry();
    ASSERT_EQ(Driver().SetEntryProperties("", kEntry, entry), 0u) << Log();
    EXPECT_EQ(Calls("AddConnection"), 1);
    // Each expected line is searched with its newline. This stops a longer value, such as
    // require-mppe=no plus more text, from counting as a match.
    std::string profile = Profile(1);
    for (const char* line :
         {"connection.id=Quorilan VPN Service", "connection.type=vpn",
          "vpn.service-type=org.freedesktop.NetworkManager.pptp", "vpn.data.require-mppe=no",
          "vpn.data.refuse-pap=yes", "vpn.data.refuse-eap=yes", "vpn.data.password-flags=2",
          "ipv4.method=auto", "ipv4.never-default=false", "ipv6.method=ignore"})
        EXPECT_NE(profile.find(std::string(line) + "\n"), std::string::npos) << line << " missing in\n"
                                                                             << profile;
    // CHAP and both MS-CHAPs stay allowed, encryption is not required, and no password is stored.
    for (const char* absent : {"refuse-chap", "refuse-mschap", "require-mppe=yes", "secrets",
                               "password=", "vpn.data.gateway", "vpn.data.user"})
        EXPECT_EQ(profile.find(absent), std::string::npos) << absent << " in\n" << profile;

    EXPECT_EQ(Driver().ValidateEntryName("", kEntry), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    RASENTRYA read;
    ASSERT_EQ(Driver().GetEntryProperties("", kEntry, read), 0u);
    EXPECT_EQ(read.dwSize, entry.dwSize);
    EXPECT_EQ(read.dwfOptions, entry.dwfOptions);
    EXPECT_EQ(read.dwfOptions2, entry.dwfOptions2);
    EXPECT_EQ(read.dwType, entry.dwType);
    EXPECT_EQ(read.dwEncryptionType, entry.dwEncryptionType);
    EXPECT_EQ(read.dwVpnStrategy, entry.dwVpnStrategy);
    EXPECT_EQ(read.dwfNetProtocols, entry.dwfNetProtocols);
    EXPECT_EQ(read.dwFramingProtocol, entry.dwFramingProtocol);
    EXPECT_STREQ(read.szDeviceType, entry.szDeviceType);
    // The redial count and pause come back as these values after the round trip through the
    // profile.
    EXPECT_EQ(read.dwRedialCount, 3u);
    EXPECT_EQ(read.dwRedialPause, 60u);
    // An unknown entry name fails the read instead of returning empty properties.
    EXPECT_EQ(Driver().GetEntryProperties("", "Another Entry", read),
              static_cast<DWORD>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
}

TEST_F(NetworkManagerDriver, AnExistingEntryIsReportedAndLeftAsItIs) {
    // The store already holds the entry with an old gateway, so any write by the driver would show
    // in the profile.
    StartStandIn("{\"connections\": [" + EntryProfile(kEntry, ", \"gateway\": \"old.example.com\"") + "]}");
    std::string before = Profile(1);
    ASSERT_NE(before.find("vpn.data.gateway=old.example.com"), std::string::npos) << before;
    EXPECT_EQ(Driver().ValidateEntryName("", kEntry), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // A name that only extends the existing one counts as new, so entry names are not matched by
    // prefix.
    EXPECT_EQ(Driver().ValidateEntryName("", "Quorilan VPN Service 2"), 0u);
    // Adding or updating any connection counts as a write. The total must stay 0 across both
    // checks.
    EXPECT_EQ(Calls("AddConnection") + Calls("Update") + Calls("Update2"), 0) << Log();
    EXPECT_EQ(Profile(1), before);
}

// dialResult is what Dial itself returns. A non-zero value means the dial failed at once, with no
// handle and no events. Otherwise events lists the (state, error) pairs the notifier must deliver.
struct ActivationCase {
    const char* name;
    const char* activation;
    const char* password; // what the dial gives; the stand-in expects "pass word"
    DWORD dialResult;
    std::vector<std::pair<DWORD, DWORD>> events;
    const char* textPart; // a part of the final error's text (UTF-8), empty for none
};

class NetworkManagerActivation : public NetworkManagerDriver,
                                 public testing::WithParamInterface<ActivationCase> {};

TEST_P(NetworkManagerActivation, StatesArriveInOrderAndFailuresBecomeRasCodes) {
    const ActivationCase& c = GetParam();
    StartStandIn(Script(c.activation));
    HRASCONN handle = nullptr;
    ASSERT_EQ(Driver().Dial(Request("vpn1.quorilan.example", c.password), handle), c.dialResult) << Log();
    DWORD finalError = c.dialResult;
    // Only a started dial has a handle and asynchronous events. The final error then comes from
    // the last event rather than from Dial.
    if (c.dialResult == 0) {
        ASSERT_NE(handle, nullptr);
        ASSERT_TRUE(RasNotifications::WaitForEnd()) << Log();
        EXPECT_EQ(StatesAndErrors(), c.events) << Log();
        for (const RasNotification& n : RasNotifications::Events()) {
            EXPECT_EQ(n.handle, handle);
            EXPECT_EQ(n.message, static_cast<UINT>(WM_RASDIALEVENT));
            // State events must come from a thread of the driver, never from inside the caller's
            // Dial call.
            EXPECT_NE(n.thread, std::this_thread::get_id()) << "the notifier ran on the caller's thread";
        }
        finalError = RasNotifications::Events().back().error;
        // The server and user went in for this dial only, with the password left to the agent.
        EXPECT_NE(Log().find("\"call\": \"Update2\", \"data\": {\"gateway\": \"vpn1.quorilan.example\", "
                             "\"password-flags\": \"2\", \"user\": \"subscriber\"}, \"flags\": 2"),
                  std::string::npos)
            << Log();
    } else {
        EXPECT_EQ(handle, nullptr);
        EXPECT_TRUE(RasNotifications::Events().empty());
    }
    // An empty textPart skips the text check. Otherwise the UTF-8 fragment must appear in the text
    // for the final error.
    if (*c.textPart) {
        EXPECT_NE(ErrorText(finalError).Find(CString::FromUtf8(c.textPart)), -1) << finalError;
    }
}

// RAS states from OpenPort (0) to Authenticate (5), then 10 (AuthProject), 14 (Authenticated) and
// 18 (Projected), then RASCS_Connected.
const std::vector<std::pair<DWORD, DWORD>> kConnected = {
    {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {10, 0}, {14, 0}, {18, 0}, {RASCS_Connected, 0}};
// The dial reaches Authenticate (5), and the same state is then reported again with 691, the
// authentication failure.
const std::vector<std::pair<DWORD, DWORD>> kLoginRefused = {{0, 0}, {1, 0}, {2, 0},  {3, 0},
                                                            {4, 0}, {5, 0}, {5, 691}};

INSTANTIATE_TEST_SUITE_P(
    Outcomes, NetworkManagerActivation,
    testing::Values(
        ActivationCase{"Connected", "success", "pass word", 0, kConnected, ""},
        ActivationCase{"WrongPassword", "success", "wrong", 0, kLoginRefused, "사용자 이름 또는 암호"},
        ActivationCase{"LoginFailed", "login-failed", "pass word", 0, kLoginRefused, "암호가 올바르지"},
        ActivationCase{"PluginWouldNotStart",
                       "service-failed",
                       "pass word",
                       0,
                       {{0, 0}, {1, 0}, {2, 0}, {2, 731}},
                       "PPTP VPN 지원이 설치되어 있지 않습니다"},
        ActivationCase{"PluginMissing", "plugin-missing", "pass word", 731, {}, "PPTP VPN 지원이 설치"},
        ActivationCase{
            "NoNetworkUnderneath", "no-base", "pass word", 800, {}, "VPN 연결을 설정할 수 없습니다"}),
    [](const testing::TestParamInfo<ActivationCase>& info) { return std::string(info.param.name); });

TEST_F(NetworkManagerDriver, TheAgentAnswersOnlyNetworkManagerAndOnlyForTheDialedProfile) {
    StartStandIn(Script("success"));
    Connect();
    std::string log = Log();
    EXPECT_NE(log.find("{\"answered\": false, \"asker\": \"nm\", \"error\": "
                       "\"org.freedesktop.NetworkManager.SecretAgent.NoSecrets\", \"event\": \"probe\", "
                       "\"path\": \"other\"}"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("{\"answered\": false, \"asker\": \"stranger\", \"error\": "
                       "\"org.freedesktop.NetworkManager.SecretAgent.NoSecrets\", \"event\": \"probe\", "
                       "\"path\": \"own\"}"),
              std::string::npos)
        << log;
    // Asked for new secrets, it has none: the same password again would only fail again.
    EXPECT_NE(
        log.find("{\"answered\": false, \"asker\": \"nm\", \"error\": "
                 "\"org.freedesktop.NetworkManager.SecretAgent.NoSecrets\", \"event\": \"probe\", \"path\": "
                 "\"own-new\"}"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("{\"answered\": true, \"event\": \"secrets\", \"right\": true}"), std::string::npos)
        << log;
    // The password travels only through the agent and must never appear in the stored profile.
    EXPECT_EQ(Profile(1).find("pass word"), std::string::npos);
}

TEST_F(NetworkManagerDriver, HangUpDeactivatesAndStatisticsEndWithTheLink) {
    StartStandIn(Script("success"));
    HRASCONN handle = Connect();
    RAS_STATS stats;
    ASSERT_EQ(Driver().GetStatistics(handle, stats), 0u);
    // The driver fills dwSize with the RAS_STATS size for this build.
    EXPECT_EQ(stats.dwSize, static_cast<DWORD>(RAS_STATS_SIZE));
    ASSERT_EQ(Driver().HangUp(handle), 0u);
    EXPECT_EQ(Calls("DeactivateConnection"), 1);
    // Once hung up, the handle no longer yields statistics, is not listed, and cannot be hung up
    // again.
    EXPECT_NE(Driver().GetStatistics(handle, stats), 0u);
    std::vector<qvpn::RasConnectionInfo> list;
    ASSERT_EQ(Driver().EnumConnections(list), 0u);
    EXPECT_TRUE(list.empty());
    // NetworkManager refuses a connection that is gone; so does the hang-up.
    EXPECT_EQ(Driver().HangUp(handle), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(NetworkManagerDriver, HangUpDuringADialStopsItsNotifications) {
    // With the hold script, the activation stops at Authenticate and never connects, so the
    // hang-up lands mid-dial.
    StartStandIn(Script("hold"));
    HRASCONN handle = nullptr;
    ASSERT_EQ(Driver().Dial(Request(), handle), 0u);
    ASSERT_TRUE(RasNotifications::WaitUntil([](const auto& events) {
        return !events.empty() && events.back().state == RASCS_Authenticate;
    })) << Log();
    RAS_STATS stats;
    // A dial that has not connected has a handle but no statistics yet.
    EXPECT_EQ(Driver().GetStatistics(handle, stats), static_cast<DWORD>(ERROR_NO_CONNECTION)) << "not up yet";
    ASSERT_EQ(Driver().HangUp(handle), 0u);
    size_t heard = RasNotifications::Events().size();
    ASSERT_TRUE(WaitForLog("\"reason\": 2, \"state\": 7"));
    // A later round trip on the bus comes after the stand-in's disconnect signals.
    std::vector<qvpn::RasConnectionInfo> list;
    ASSERT_EQ(Driver().EnumConnections(list), 0u);
    EXPECT_TRUE(list.empty());
    // The enumeration round trip above ensures the disconnect signals were delivered to the
    // driver. An unchanged count therefore means they produced no notification.
    EXPECT_EQ(RasNotifications::Events().size(), heard);
}

TEST_F(NetworkManagerDriver, ConnectionsAreListedByProfileNameInAnyCase) {
    // Four active connections: the entry's id, an ethernet one, the entry's id in other case, and
    // a VPN with a Korean name. The number field becomes the connection handle, so the matches are
    // 7 and 9.
    StartStandIn("{\"active\": [{\"id\": \"Quorilan VPN Service\", \"number\": 7},"
                 " {\"id\": \"Wired connection 1\", \"type\": \"802-3-ethernet\", \"number\": 8},"
                 " {\"id\": \"QUORILAN vpn SERVICE\", \"number\": 9},"
                 " {\"id\": \"퀴리란 VPN\", \"number\": 11}]}");
    ScopedRasDriver installed(&Driver());
    DWORD bytes = 0, count = 0;
    RASCONNA probe;
    probe.dwSize = RASCONNA_SIZE;
    // A buffer of one record is too small for three. The call fails and reports the count, which
    // shows the ethernet connection is not listed.
    ASSERT_EQ(RasEnumConnectionsA(&probe, &bytes, &count), static_cast<DWORD>(ERROR_BUFFER_TOO_SMALL));
    ASSERT_EQ(count, 3u);
    std::vector<RASCONNA> records(count);
    // Only the first record's dwSize is set, as the RAS enumeration convention requires.
    records[0].dwSize = RASCONNA_SIZE;
    ASSERT_EQ(RasEnumConnectionsA(records.data(), &bytes, &count), 0u);
    HRASCONN last = nullptr;
    int matches = 0;
    for (const RASCONNA& r : records) {
        EXPECT_STREQ(r.szDeviceType, RASDT_Vpn);
        if (CString(r.szEntryName).CompareNoCase(kEntry) == 0) {
            ++matches;
            last = r.hrasconn;
        }
    }
    EXPECT_EQ(matches, 2);
    // Handle 9 is the later of the two case-variant matches, so the order of the active list is
    // kept.
    EXPECT_EQ(last, reinterpret_cast<HRASCONN>(9));
    EXPECT_EQ(CString(records[2].szEntryName), KSTR("퀴리란 VPN"));
}

TEST_F(NetworkManagerDriver, DurationCountsFromConnectingAcrossARestart) {
    StartStandIn(Script("success"));
    HRASCONN handle = Connect();
    // m_clock is the test's clock in milliseconds, so the duration grows by exactly what is added
    // here.
    m_clock += 1999;
    RAS_STATS stats;
    ASSERT_EQ(Driver().GetStatistics(handle, stats), 0u);
    EXPECT_EQ(stats.dwConnectDuration, 1999u);
    // A new driver object must still count from the original connect. 1999 + 3000 gives 4999, not
    // 3000.
    RestartDriver();
    m_clock += 3000;
    ASSERT_EQ(Driver().GetStatistics(handle, stats), 0u);
    EXPECT_EQ(stats.dwConnectDuration, 4999u);
    ASSERT_EQ(Driver().HangUp(handle), 0u);
    EXPECT_NE(Driver().GetStatistics(handle, stats), 0u);
}

class NetworkManagerAddress : public NetworkManagerDriver, public testing::WithParamInterface<const char*> {};

TEST_P(NetworkManagerAddress, AForbiddenCharacterFailsTheDialBeforeTheBus) {
    StartStandIn(Script("success"));
    HRASCONN handle = nullptr;
    EXPECT_EQ(Driver().Dial(Request(GetParam()), handle), qvpn::NmStateMap::kBadServerAddress);
    EXPECT_EQ(handle, nullptr);
    RASENTRYA entry = ClientEntry();
    strcpy(entry.szLocalPhoneNumber, GetParam());
    EXPECT_EQ(Driver().SetEntryProperties("", "Other Entry", entry), qvpn::NmStateMap::kBadServerAddress);
    EXPECT_EQ(Log().find("\"call\""), std::string::npos) << Log();
    EXPECT_NE(ErrorText(qvpn::NmStateMap::kBadServerAddress).Find(KSTR("VPN 서버 주소")), -1);
}

INSTANTIATE_TEST_SUITE_P(Addresses, NetworkManagerAddress,
                         testing::Values("vpn.example.com;reboot", "vpn example.com", "1.2.3.4\n",
                                         "../../etc/passwd", "-oProxyCommand=x", "vpn.example.com/x",
                                         "vpn.example.com,user=root", "\xbc\xad\xb9\xf6.example"));

TEST_F(NetworkManagerDriver, AUserNameWithALineBreakFailsTheDialBeforeTheBus) {
    StartStandIn(Script("success"));
    RasDialRequest request = Request();
    // A line break in the user name would put a second line into the settings the dial sends on.
    // The dial is refused with ERROR_WRONG_INFO_SPECIFIED before any call.
    request.userName = "subscriber\nrefuse-chap yes";
    HRASCONN handle = nullptr;
    EXPECT_EQ(Driver().Dial(request, handle), static_cast<DWORD>(ERROR_WRONG_INFO_SPECIFIED));
    EXPECT_EQ(Log().find("\"call\""), std::string::npos) << Log();
}

TEST_F(NetworkManagerDriver, TheServiceIsChosenWhenItAnswersOnTheSystemBus) {
    {
        // With an empty name and no service present, the factory returns UnavailableRasDriver.
        std::unique_ptr<qvpn::RasDriver> absent = qvpn::MakeRasDriver("");
        EXPECT_NE(dynamic_cast<qvpn::UnavailableRasDriver*>(absent.get()), nullptr);
        EXPECT_EQ(absent->ValidateEntryName("", kEntry), static_cast<DWORD>(ERROR_RASMAN_CANNOT_INITIALIZE));
        // A driver forced by name is still created without the service, and then fails every call
        // with ERROR_RASMAN_CANNOT_INITIALIZE.
        std::unique_ptr<qvpn::RasDriver> forced = qvpn::MakeRasDriver("networkmanager");
        EXPECT_EQ(forced->ValidateEntryName("", kEntry), static_cast<DWORD>(ERROR_RASMAN_CANNOT_INITIALIZE));
        HRASCONN handle = nullptr;
        EXPECT_EQ(forced->Dial(Request(), handle), static_cast<DWORD>(ERROR_RASMAN_CANNOT_INITIALIZE));
        std::vector<qvpn::RasConnectionInfo> list;
        EXPECT_EQ(forced->EnumConnections(list), static_cast<DWORD>(ERROR_RASMAN_CANNOT_INITIALIZE));
    }
    EXPECT_NE(ErrorText(ERROR_RASMAN_CANNOT_INITIALIZE).Find(KSTR("원격 액세스 서비스")), -1);
    StartStandIn(Script("success"));
    std::unique_ptr<qvpn::RasDriver> present = qvpn::MakeRasDriver("");
    EXPECT_NE(dynamic_cast<NetworkManagerRasDriver*>(present.get()), nullptr);
    EXPECT_EQ(present->ValidateEntryName("", kEntry), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The name "simulated" selects SimulatedRasDriver.
    EXPECT_NE(dynamic_cast<qvpn::SimulatedRasDriver*>(qvpn::MakeRasDriver("simulated").get()), nullptr);
}

} // namespace
