// NetworkManager's states and reasons as RAS states and codes, and the server addresses handed on.

#include "platform/services/NmEntrySettings.h"
#include "platform/services/NmStateMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvpn::NmStateMap;

// Each event is fed to OnVpnState when vpn is true, otherwise to OnActiveState, with
// NetworkManager's raw state and reason.
struct NmEvent {
    bool vpn;
    uint state;
    uint reason;
};

struct ProgressCase {
    const char* name;
    std::vector<NmEvent> events;
    // The expected (RAS state, error) pairs, in order, including those that Accepted() reports
    // before any event.
    std::vector<std::pair<DWORD, DWORD>> reported;
};

class NmProgress : public testing::TestWithParam<ProgressCase> {};

// Whatever the mix of events, the map must report a strictly ordered list with no repeats and end
// Finished.
TEST_P(NmProgress, ReportsEachStateOnceInOrder) {
    NmStateMap map;
    std::vector<std::pair<DWORD, DWORD>> reported;
    auto take = [&](const std::vector<qvpn::RasProgress>& progress) {
        for (const qvpn::RasProgress& p : progress)
            reported.emplace_back(p.state, p.error);
    };
    take(map.Accepted());
    for (const NmEvent& e : GetParam().events)
        take(e.vpn ? map.OnVpnState(e.state, e.reason) : map.OnActiveState(e.state, e.reason));
    EXPECT_EQ(reported, GetParam().reported);
    EXPECT_TRUE(map.Finished());
}

// The full successful run: states 0 to 5, then 10, 14, 18 and RASCS_Connected, all with error 0.
const std::vector<std::pair<DWORD, DWORD>> kAll = {{0, 0}, {1, 0},  {2, 0},  {3, 0},  {4, 0},
                                                   {5, 0}, {10, 0}, {14, 0}, {18, 0}, {RASCS_Connected, 0}};

INSTANTIATE_TEST_SUITE_P(
    Sequences, NmProgress,
    testing::Values(
        ProgressCase{
            "EveryVpnState", {{true, 1, 0}, {true, 2, 0}, {true, 3, 0}, {true, 4, 0}, {true, 5, 0}}, kAll},
        // Only the generic signal, or a jump straight to the end: the states between still come.
        ProgressCase{"ActiveOnly", {{false, 1, 0}, {false, 2, 0}}, kAll},
        ProgressCase{"Jump", {{true, 5, 0}}, kAll},
        // Both signals for each step, repeated and late ones: nothing twice, nothing after the end.
        ProgressCase{"Doubled",
                     {{false, 1, 0},
                      {true, 1, 0},
                      {true, 3, 0},
                      {true, 3, 0},
                      {true, 2, 0},
                      {true, 5, 0},
                      {false, 2, 0},
                      {true, 7, 2},
                      {false, 4, 2}},
                     kAll},
        ProgressCase{"LoginFailed",
                     {{true, 1, 0}, {true, 3, 0}, {true, 6, 10}, {false, 4, 10}},
                     {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {5, 691}}},
        ProgressCase{"NoSecrets", {{true, 2, 0}, {true, 6, 9}}, {{0, 0}, {1, 0}, {2, 0}, {2, 691}}},
        ProgressCase{"PluginStartFailed", {{true, 1, 0}, {true, 6, 8}}, {{0, 0}, {1, 0}, {2, 0}, {2, 731}}},
        ProgressCase{"ConnectTimeout",
                     {{true, 3, 0}, {true, 6, 6}},
                     {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {5, 809}}},
        ProgressCase{"ServiceStopped",
                     {{true, 4, 0}, {true, 7, 4}},
                     {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {10, 0}, {14, 0}, {14, 800}}},
        ProgressCase{"DeactivatedBeforeAnything", {{false, 4, 3}}, {{0, 0}, {1, 0}, {1, 800}}}),
    [](const testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

// Only a ConnectionNotAvailable refusal whose message names the pptp VPN service maps to
// kPptpNotInstalled. The other refusal shown maps to ERROR_AUTOMATIC_VPN_FAILED.
TEST(NmRefusal, AMissingPluginHasItsOwnCode) {
    EXPECT_EQ(NmStateMap::ErrorForRefusal(
                  "org.freedesktop.NetworkManager.ConnectionNotAvailable",
                  "The VPN service 'org.freedesktop.NetworkManager.pptp' was not installed."),
              NmStateMap::kPptpNotInstalled);
    EXPECT_EQ(NmStateMap::ErrorForRefusal("org.freedesktop.NetworkManager.UnknownConnection",
                                          "Could not find source connection."),
              static_cast<DWORD>(ERROR_AUTOMATIC_VPN_FAILED));
}

struct AddressCase {
    const char* address;
    bool safe;
};

class NmAddress : public testing::TestWithParam<AddressCase> {};

// Letters, digits, dots and inner hyphens pass in any letter case. Empty text, a leading '-' or
// '.', whitespace, ';', newline, '/', ',', '=', a bracketed IPv6 literal and non-ASCII bytes are
// all refused.
TEST_P(NmAddress, OnlyHostNamesAndIpv4AddressesPass) {
    EXPECT_EQ(qvpn::NmEntrySettings::IsSafeAddress(GetParam().address), GetParam().safe)
        << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(Addresses, NmAddress,
                         testing::Values(AddressCase{"vpn1.quorilan.co.kr", true},
                                         AddressCase{"211.45.3.17", true}, AddressCase{"VPN-2.Example", true},
                                         AddressCase{"", false}, AddressCase{"-oOption", false},
                                         AddressCase{".hidden", false}, AddressCase{"a b", false},
                                         AddressCase{"a;b", false}, AddressCase{"a\nb", false},
                                         AddressCase{"a/b", false}, AddressCase{"a,b", false},
                                         AddressCase{"a=b", false}, AddressCase{"[::1]", false},
                                         AddressCase{"\xbc\xad\xb9\xf6", false}));

// The limit sits exactly between 253 characters, which are accepted, and 254, which are refused.
TEST(NmAddress, ALongNameIsRefused) {
    EXPECT_TRUE(qvpn::NmEntrySettings::IsSafeAddress(std::string(253, 'a')));
    EXPECT_FALSE(qvpn::NmEntrySettings::IsSafeAddress(std::string(254, 'a')));
}

} // namespace
