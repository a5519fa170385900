#pragma once
// The driver of a machine where no dial-up service is configured: every operation fails with 711,
// whose text says so. Nothing ever pretends to have dialed.

#include "platform/services/RasDriver.h"

namespace qvpn {

class UnavailableRasDriver : public RasDriver {
public:
    // `reason` goes to stderr once, at the first operation, for the person running the program.
    explicit UnavailableRasDriver(std::string reason) : m_reason(std::move(reason)) {}

    DWORD ValidateEntryName(const std::string&, const std::string&) override { return Fail(); }
    DWORD SetEntryProperties(const std::string&, const std::string&, const RASENTRYA&) override {
        return Fail();
    }
    DWORD GetEntryProperties(const std::string&, const std::string&, RASENTRYA&) override { return Fail(); }
    DWORD Dial(const RasDialRequest&, HRASCONN&) override { return Fail(); }
    DWORD HangUp(HRASCONN) override { return Fail(); }
    DWORD EnumConnections(std::vector<RasConnectionInfo>&) override { return Fail(); }
    DWORD GetStatistics(HRASCONN, RAS_STATS&) override { return Fail(); }

private:
    DWORD Fail();

    std::string m_reason;
};

} // namespace qvpn
