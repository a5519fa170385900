#pragma once
// How the simulated service answers a dial, chosen by the server address. A scenario file (UTF-8,
// INI-like) has a section per address and "[*]" for any other:
//
//   [vpn1.example.com]
//   Account=alice:secret     ; accepted user:password, repeatable; none: any non-empty pair
//   Error=800                ; report this error ...
//   ErrorState=2             ; ... with this state (0-18 or 8192; default 5, authentication)
//   DropAfter=30             ; the link drops this many seconds after it came up
//   Refuse=711               ; the dial is refused at once with this code
//   StepDelay=40             ; milliseconds between two states (at most 2000)
//   HoldAtState=3            ; after reporting this state the dial goes no further until hung up
//
// A blank and ';' start a comment anywhere. Without a file, or for an address it does not name, the
// built-in rule holds: any non-empty user name and password are accepted and the link stays up.

#include "platform/base/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace qvpn {

struct DialPlan {
    DWORD refuseCode = 0;      // non-zero: refuse the dial at once
    DWORD errorCode = 0;       // non-zero: the dial fails ...
    DWORD errorState = 5;      // ... with this state
    int dropAfterSeconds = -1; // -1: the link stays up
    int stepDelayMs = 40;
    DWORD holdState = kNoState; // a state after which the dial waits for its hang-up

    static const DWORD kNoState = 0xFFFFFFFF;
};

class DialScenario {
public:
    static const int kDefaultStepDelayMs = 40;

    DialScenario() = default;
    // The file's rules; a missing, unreadable or oversized file gives the built-in rule.
    static DialScenario Load(const std::string& path);
    static DialScenario FromText(std::string_view utf8);

    // The outcome of a dial to `address` with the given CP949 user name and password.
    DialPlan PlanFor(const std::string& address, const std::string& userName,
                     const std::string& password) const;

private:
    struct Rules {
        std::string address; // CP949; "*" for any
        std::vector<std::pair<std::string, std::string>> accounts;
        DialPlan plan;
    };
    const Rules* RulesFor(const std::string& address) const;

    std::vector<Rules> m_rules;
};

} // namespace qvpn
