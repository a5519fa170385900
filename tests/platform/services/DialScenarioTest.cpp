/*
 * Checks how a text scenario turns a dial's address, user name and password into a DialPlan.
 * FromText parses the sections, and PlanFor picks the section whose header matches the address,
 * falling back to [*]. Load reads a file, and for an empty path, a missing file, a pipe or an
 * oversized file it uses a built-in rule that asks only for a non-empty user and password.
 */
#include "platform/services/DialScenario.h"
#include "platform/base/String.h"
#include "platform/services/RasApi.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using qvpn::DialPlan;
using qvpn::DialScenario;

// Section headers match in any case, so the VPN2 header serves vpn2.example.com. A ';' starts a
// comment even after a value, and a value may contain a space, as the first password does. The
// out-of-range values in the bad section are ignored rather than clamped.
const char kScenario[] = "; demo servers\n"
                         "[vpn1.example.com]\n"
                         "Account=alice:secret pass ; the first of two\n"
                         "Account=김철수:비밀\n"
                         "DropAfter=30\n"
                         "[VPN2.example.com]\n"
                         "Error=800 ; unreachable\n"
                         "ErrorState=2\n"
                         "StepDelay=5\n"
                         "HoldAtState=5\n"
                         "[refuse.example.com]\n"
                         "Refuse=711\n"
                         "[late.example.com]\n"
                         "Error=629\n"
                         "ErrorState=8192\n"
                         "[bad.example.com]\n"
                         "ErrorState=99\n"
                         "StepDelay=999999\n"
                         "HoldAtState=99\n"
                         "[*]\n"
                         "Account=guest:guest\n";

// One table row. dropAfter is -1 when the section sets no DropAfter, and stepDelay is 40 unless
// StepDelay sets it.
struct PlanCase {
    const char* name;
    const char* address;
    const char* user; // UTF-8
    const char* password;
    DWORD refuse;
    DWORD error;
    DWORD errorState;
    int dropAfter;
    int stepDelay;
};

class DialScenarioPlans : public testing::TestWithParam<PlanCase> {};

TEST_P(DialScenarioPlans, PlanFollowsTheAddressAndAccount) {
    const PlanCase& c = GetParam();
    DialScenario scenario = DialScenario::FromText(kScenario);
    // The credentials pass from UTF-8 through CString, so the Korean row checks that matching
    // survives the conversion.
    DialPlan plan =
        scenario.PlanFor(c.address, CString::FromUtf8(c.user).Str(), CString::FromUtf8(c.password).Str());
    EXPECT_EQ(plan.refuseCode, c.refuse);
    EXPECT_EQ(plan.errorCode, c.error);
    // The error state is compared only when an error is expected.
    if (c.error) {
        EXPECT_EQ(plan.errorState, c.errorState);
    }
    EXPECT_EQ(plan.dropAfterSeconds, c.dropAfter);
    EXPECT_EQ(plan.stepDelayMs, c.stepDelay);
    // Only the VPN2 section holds at a state. Every other row expects kNoState, including
    // bad.example.com, whose 99 is rejected.
    EXPECT_EQ(plan.holdState, std::string(c.name) == "ErrorBeforeAuthentication" ? 5u : DialPlan::kNoState);
}

// The rows show the credential rules. The user name matches in any case, but the password must
// match exactly and in full. A mismatch gives 691 at state 5. A section without Account lines,
// such as VPN2, accepts empty credentials and applies its own error.
INSTANTIATE_TEST_SUITE_P(
    Table, DialScenarioPlans,
    testing::Values(PlanCase{"Accepted", "vpn1.example.com", "alice", "secret pass", 0, 0, 0, 30, 40},
                    PlanCase{"UserNameAnyCase", "VPN1.example.com", "ALICE", "secret pass", 0, 0, 0, 30, 40},
                    PlanCase{"KoreanAccount", "vpn1.example.com", "김철수", "비밀", 0, 0, 0, 30, 40},
                    PlanCase{"WrongPassword", "vpn1.example.com", "alice", "Secret pass", 0, 691, 5, 30, 40},
                    PlanCase{"PasswordPrefix", "vpn1.example.com", "alice", "secret", 0, 691, 5, 30, 40},
                    PlanCase{"ErrorBeforeAuthentication", "vpn2.example.com", "", "", 0, 800, 2, -1, 5},
                    PlanCase{"Refused", "refuse.example.com", "a", "b", 711, 0, 0, -1, 40},
                    PlanCase{"ErrorWhenConnected", "late.example.com", "a", "b", 0, 629, 8192, -1, 40},
                    PlanCase{"OutOfRangeIgnored", "bad.example.com", "a", "b", 0, 0, 0, -1, 40},
                    PlanCase{"AnyOtherAddress", "other.example.com", "guest", "guest", 0, 0, 0, -1, 40},
                    PlanCase{"AnyOtherWrong", "other.example.com", "alice", "secret pass", 0, 691, 5, -1,
                             40}),
    [](const testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

TEST(DialScenario, BuiltInRuleWantsAUserAndAPassword) {
    for (const char* file : {"", "/missing/scenario.ini"}) {
        DialScenario scenario = DialScenario::Load(file);
        EXPECT_EQ(scenario.PlanFor("any", "user", "pw").errorCode, 0u);
        EXPECT_EQ(scenario.PlanFor("any", "", "pw").errorCode, ERROR_AUTHENTICATION_FAILURE);
        EXPECT_EQ(scenario.PlanFor("any", "user", "").errorCode, ERROR_AUTHENTICATION_FAILURE);
    }
}

TEST(DialScenario, OnlyARegularFileOfBoundedSizeIsRead) {
    std::string fifo = qvpn::test::TestRoot() + "/fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(DialScenario::Load(fifo).PlanFor("any", "", "").errorCode, ERROR_AUTHENTICATION_FAILURE)
        << "a pipe gives the built-in rule instead of holding up the dial";

    std::string path = qvpn::test::TestRoot() + "/big.ini";
    // About 100 KiB of comment characters push the file past the size limit. The whole file is
    // then dropped and refuseCode stays 0, while the same section on its own gives 711.
    qvpn::test::WriteFile(path, "[*]\nRefuse=711\n" + std::string(100 * 1024, ';'));
    EXPECT_EQ(DialScenario::Load(path).PlanFor("any", "u", "p").refuseCode, 0u);
    qvpn::test::WriteFile(path, "[*]\nRefuse=711\n");
    EXPECT_EQ(DialScenario::Load(path).PlanFor("any", "u", "p").refuseCode, 711u);
}

} // namespace
