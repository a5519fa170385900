#pragma once
// What stands behind the dial-up operations of RasApi.h: the simulated service, the NetworkManager
// driver, and the driver that is used when neither is there. The free functions check the
// records' size fields and pointers; a driver gets checked, NUL-terminated texts.

#include "platform/services/RasApi.h"

#include <memory>
#include <string>
#include <vector>

namespace qvpn {

// One active connection as the service lists it.
struct RasConnectionInfo {
    HRASCONN handle = nullptr;
    std::string entryName; // CP949
    std::string phonebook; // the phonebook path as given at dial time, empty for the default
    std::string deviceType;
    std::string deviceName;
};

// What a dial asks for; texts are CP949.
struct RasDialRequest {
    std::string phonebook; // empty: the default phonebook
    std::string entryName;
    std::string phoneNumber; // the server address; overrides the entry's own number when not empty
    std::string userName;
    std::string password;
    std::string domain;
    RASDIALFUNC1 notifier = nullptr;
};

class RasDriver {
public:
    virtual ~RasDriver() = default;

    virtual DWORD ValidateEntryName(const std::string& phonebook, const std::string& entryName) = 0;
    virtual DWORD SetEntryProperties(const std::string& phonebook, const std::string& entryName,
                                     const RASENTRYA& entry) = 0;
    virtual DWORD GetEntryProperties(const std::string& phonebook, const std::string& entryName,
                                     RASENTRYA& entry) = 0;
    // Returns at once; on 0 `handle` is set before the first notification can arrive.
    virtual DWORD Dial(const RasDialRequest& request, HRASCONN& handle) = 0;
    virtual DWORD HangUp(HRASCONN handle) = 0;
    virtual DWORD EnumConnections(std::vector<RasConnectionInfo>& connections) = 0;
    virtual DWORD GetStatistics(HRASCONN handle, RAS_STATS& statistics) = 0;
};

// The driver of a configuration: "simulated" is the simulated service with this user's files,
// "networkmanager" the NetworkManager driver; none configured is NetworkManager when it answers on
// the system bus, else (and for a name not known) the driver that fails with 711.
std::unique_ptr<RasDriver> MakeRasDriver(const std::string& name);
// The driver the operations use: the one installed here, else the configured one, made once per
// process from $QVPN_DIALUP_DRIVER.
RasDriver& CurrentRasDriver();
// Installs `driver` in place of the configured one (nullptr: the configured one again); returns the
// one it replaces. For tests and for a program that builds its driver itself.
RasDriver* SetRasDriver(RasDriver* driver);

} // namespace qvpn
