#pragma once
// The simulated dial-up service: a real asynchronous service inside the process. A dial runs on a
// thread of its own that walks the connection states 0 to 18 and then RASCS_Connected, calling the
// notifier for each, with the outcome the scenario gives for the server address (DialScenario.h).
// Connections live in the user's runtime file (RasConnectionTable.h), so every process of the user
// sees them; their statistics read only while the link is up.

#include "platform/services/DialScenario.h"
#include "platform/services/RasDriver.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace qvpn {

class SimulatedRasDriver : public RasDriver {
public:
    struct Options {
        std::string defaultPhonebook;   // the phonebook of an empty phonebook text
        std::string connectionTable;    // the runtime file
        std::string scenarioFile;       // empty: the built-in rule
        std::function<int64_t()> clock; // milliseconds; empty: the system's monotonic clock
    };

    // Options for this user: Phonebook::DefaultPath(), RasConnectionTable::DefaultPath(), and the
    // scenario file named by $QVPN_DIALUP_SCENARIO, else $XDG_CONFIG_HOME/quorilan-vpn/dialup-scenario.ini.
    static Options DefaultOptions();

    explicit SimulatedRasDriver(Options options);
    // Stops the dials of this process (their notifiers are not called again) and waits for them.
    ~SimulatedRasDriver() override;
    SimulatedRasDriver(const SimulatedRasDriver&) = delete;
    SimulatedRasDriver& operator=(const SimulatedRasDriver&) = delete;

    DWORD ValidateEntryName(const std::string& phonebook, const std::string& entryName) override;
    DWORD SetEntryProperties(const std::string& phonebook, const std::string& entryName,
                             const RASENTRYA& entry) override;
    DWORD GetEntryProperties(const std::string& phonebook, const std::string& entryName,
                             RASENTRYA& entry) override;
    DWORD Dial(const RasDialRequest& request, HRASCONN& handle) override;
    DWORD HangUp(HRASCONN handle) override;
    DWORD EnumConnections(std::vector<RasConnectionInfo>& connections) override;
    DWORD GetStatistics(HRASCONN handle, RAS_STATS& statistics) override;

    static constexpr const char* kDeviceName = "Quorilan Simulated VPN (PPTP)";

private:
    struct Job {
        uint64_t handle = 0;
        RASDIALFUNC1 notifier = nullptr;
        DialPlan plan;
        bool cancelled = false;
        bool notifying = false;
        bool finished = false;
        std::thread::id threadId;
        std::thread thread;
    };

    int64_t Now() const;
    std::string PhonebookPath(const std::string& phonebook) const;
    void Run(const std::shared_ptr<Job>& job);
    // Records `state` (and `error`) for the job's connection; false when the connection is gone.
    bool Advance(const Job& job, DWORD state, DWORD error);
    void Notify(Job& job, DWORD state, DWORD error);
    void ReapFinished();

    Options m_options;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::list<std::shared_ptr<Job>> m_jobs;
};

} // namespace qvpn
