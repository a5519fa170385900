/*
 * Reads a scenario file into rules for each address and turns them into the plan for one dial.
 * Load reads at most 64 KiB of a regular file and passes the text to FromText. FromText walks the
 * text line by line, opening a Rules entry at each bracketed section and filling its plan and
 * accounts from the keys it knows; it skips lines before the first section, unknown keys and
 * values out of range. PlanFor takes the rules RulesFor finds for the address and then decides
 * whether the account is accepted.
 */
#include "platform/services/DialScenario.h"

#include "platform/base/CodePage.h"
#include "platform/base/String.h"
#include "platform/base/TextScan.h"
#include "platform/services/RasApi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvpn {

namespace {

const size_t kMaxFileBytes = 64 * 1024;
const int kMaxStepDelayMs = 2000;

// Accepts only a number that ParseDecimal reads and that is no greater than `limit`. For example,
// "70000" for Error is over 0xFFFF, so the key is ignored and the plan keeps its default.
bool ParseNumber(std::string_view text, long limit, long& value) {
    uint64_t n = 0;
    if (!ParseDecimal(text, 10, n) || n > static_cast<uint64_t>(limit))
        return false;
    value = static_cast<long>(n);
    return true;
}

// Only states 0 through RASCS_Projected, plus RASCS_Connected, may be named by ErrorState or
// HoldAtState; any other number leaves the key unset.
bool IsReportedState(long state) {
    return (state >= 0 && state <= RASCS_Projected) || state == RASCS_Connected;
}

bool SameText(const std::string& a, const std::string& b) {
    // Compares every byte whatever the first difference, so the time says nothing about a password.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    // The loop runs over a's length. When b is longer, the size check has already set diff. Past
    // b's end, a's bytes are XORed with zero.
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return diff == 0;
}

} // namespace

DialScenario DialScenario::Load(const std::string& path) {
    // Only a regular file is read: a pipe or device there must not hold up a dial.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return DialScenario();
    struct stat st;
    std::string text;
    // A file whose stat size is already over the limit is refused before any read. The loop checks
    // the size again because the file may grow while it is read.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kMaxFileBytes;
    char buffer[4096];
    ssize_t n = 0;
    while (ok && (n = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
        ok = text.size() <= kMaxFileBytes;
    }
    close(fd);
    // n == 0 means the reads reached end of file. A read error leaves n negative, and an oversized
    // file leaves ok false; both give the built-in rule.
    return ok && n == 0 ? FromText(text) : DialScenario();
}

DialScenario DialScenario::FromText(std::string_view utf8) {
    DialScenario scenario;
    Rules* current = nullptr;
    while (!utf8.empty()) {
        size_t newline = utf8.find('\n');
        std::string_view line = TrimBlanks(utf8.substr(0, newline));
        // Without a newline the whole rest is consumed, so a last line with no trailing newline
        // still counts.
        utf8.remove_prefix(newline == std::string_view::npos ? utf8.size() : newline + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        // Each header starts a new Rules entry. A second section for the same address is never
        // used, because RulesFor returns the first match.
        if (line.front() == '[' && line.back() == ']') {
            scenario.m_rules.push_back(Rules());
            current = &scenario.m_rules.back();
            // The address is kept in CP949, so it compares against the CP949 dial address in
            // RulesFor.
            current->address = Utf8ToCp949(TrimBlanks(line.substr(1, line.size() - 2)));
            continue;
        }
        size_t eq = line.find('=');
        if (!current || eq == std::string_view::npos)
            continue;
        std::string key(TrimBlanks(line.substr(0, eq)));
        std::string_view value = TrimBlanks(line.substr(eq + 1));
        // Only a ';' after a blank starts a comment, so "Account=bob:a;b" keeps the ';' in the
        // password, while "bob:pw ;note" becomes "bob:pw".
        size_t comment = value.find(" ;");
        if (comment != std::string_view::npos)
            value = TrimBlanks(value.substr(0, comment));
        long n = 0;
        DialPlan& plan = current->plan;
        if (key == "Account") {
            // The split is at the first colon, so a password may hold colons but a user name
            // cannot. A value with no colon adds no account.
            size_t colon = value.find(':');
            if (colon != std::string_view::npos)
                current->accounts.emplace_back(Utf8ToCp949(value.substr(0, colon)),
                                               Utf8ToCp949(value.substr(colon + 1)));
        } else if (key == "Error" && ParseNumber(value, 0xFFFF, n)) {
            plan.errorCode = static_cast<DWORD>(n);
        } else if (key == "ErrorState" && ParseNumber(value, 0xFFFF, n) && IsReportedState(n)) {
            plan.errorState = static_cast<DWORD>(n);
        } else if (key == "DropAfter" && ParseNumber(value, 100000000, n)) {
            plan.dropAfterSeconds = static_cast<int>(n);
        } else if (key == "Refuse" && ParseNumber(value, 0xFFFF, n)) {
            plan.refuseCode = static_cast<DWORD>(n);
        } else if (key == "StepDelay" && ParseNumber(value, kMaxStepDelayMs, n)) {
            plan.stepDelayMs = static_cast<int>(n);
        } else if (key == "HoldAtState" && ParseNumber(value, 0xFFFF, n) && IsReportedState(n)) {
            plan.holdState = static_cast<DWORD>(n);
        }
    }
    return scenario;
}

const DialScenario::Rules* DialScenario::RulesFor(const std::string& address) const {
    // A "*" section is kept as the fallback, but a section naming the address wins wherever it
    // stands in the file. The comparison ignores case.
    const Rules* any = nullptr;
    for (const Rules& r : m_rules) {
        if (CString(r.address).CompareNoCase(address.c_str()) == 0)
            return &r;
        if (!any && r.address == "*")
            any = &r;
    }
    return any;
}

DialPlan DialScenario::PlanFor(const std::string& address, const std::string& userName,
                               const std::string& password) const {
    const Rules* rules = RulesFor(address);
    // With no matching section the plan is the default one, and the built-in account rule applies
    // below.
    DialPlan plan = rules ? rules->plan : DialPlan();
    bool accepted = false;
    // Listed accounts match the user name ignoring case and the password byte for byte. The loop
    // goes on after a match.
    if (!rules || rules->accounts.empty()) {
        accepted = !userName.empty() && !password.empty();
    } else {
        for (const auto& [user, pass] : rules->accounts)
            if (CString(user).CompareNoCase(userName.c_str()) == 0 && SameText(pass, password))
                accepted = true;
    }
    // An error before authentication comes first; a refused dial never gets that far.
    if (!accepted && !(plan.errorCode != 0 && plan.errorState < RASCS_Authenticate)) {
        // Example: a rejected account under Error=800 with a state before RASCS_Authenticate still
        // fails with 800 at that state. Otherwise, including when no Error is set, the plan fails
        // with ERROR_AUTHENTICATION_FAILURE at RASCS_Authenticate. refuseCode is left untouched.
        plan.errorCode = ERROR_AUTHENTICATION_FAILURE;
        plan.errorState = RASCS_Authenticate;
    }
    return plan;
}

} // namespace qvpn
