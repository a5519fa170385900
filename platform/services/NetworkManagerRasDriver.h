#pragma once
// The dial-up service on a Linux desktop: NetworkManager with its PPTP plugin, over the system bus.
// An entry is a VPN profile named after it; a dial applies the server and user to the profile in
// memory, offers the password through our own secret agent and activates the profile; NetworkManager's
// state signals become RAS states for the notifier, which is called on the driver's own thread.
// A connection's handle is the number of NetworkManager's active-connection object, so any process
// of the user finds, reads and hangs up the same connection. Dialing needs the process's Qt
// application object (the client's), whose presence lets the driver's thread run an event loop.

#include "platform/services/NmStateMap.h"
#include "platform/services/RasDriver.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QThread;

namespace qvpn {

class NmBusClient;
class NmSecretAgent;
class NmSignalWatcher;

class NetworkManagerRasDriver : public RasDriver {
public:
    struct Options {
        std::string runtimeFile;        // empty: NmRuntimeFile::DefaultPath()
        std::function<int64_t()> clock; // milliseconds; empty: the system's monotonic clock
    };

    // Connects to the system bus; the operations fail with 711 while NetworkManager is not on it.
    explicit NetworkManagerRasDriver(Options options = {});
    // Stops reporting the dials of this object and leaves the bus; the connections stay up.
    ~NetworkManagerRasDriver() override;
    NetworkManagerRasDriver(const NetworkManagerRasDriver&) = delete;
    NetworkManagerRasDriver& operator=(const NetworkManagerRasDriver&) = delete;

    // True when NetworkManager owns its name on the system bus (asked with a short time-out).
    static bool ServiceAnswers();

    DWORD ValidateEntryName(const std::string& phonebook, const std::string& entryName) override;
    DWORD SetEntryProperties(const std::string& phonebook, const std::string& entryName,
                             const RASENTRYA& entry) override;
    DWORD GetEntryProperties(const std::string& phonebook, const std::string& entryName,
                             RASENTRYA& entry) override;
    DWORD Dial(const RasDialRequest& request, HRASCONN& handle) override;
    DWORD HangUp(HRASCONN handle) override;
    DWORD EnumConnections(std::vector<RasConnectionInfo>& connections) override;
    DWORD GetStatistics(HRASCONN handle, RAS_STATS& statistics) override;

    static constexpr const char* kDeviceName = "NetworkManager PPTP";

private:
    struct Job {
        QString activePath;
        QString connectionPath;
        QString owner; // NetworkManager's bus name at the dial
        RASDIALFUNC1 notifier = nullptr;
        NmStateMap progress;
        bool attached = false;
        bool cancelled = false;
        bool notifying = false;
    };
    struct Event {
        bool vpn;
        uint state;
        uint reason;
    };

    int64_t Now() const;
    // The code for a call that failed: 711 when NetworkManager did not answer, else `otherwise`.
    DWORD Failure(DWORD otherwise) const;
    bool EnsureAgent();
    // On the driver's thread.
    void OnSignal(const QString& path, bool vpn, uint state, uint reason);
    void Attach(const std::shared_ptr<Job>& job);
    void Deliver(const std::shared_ptr<Job>& job, const Event& event);
    void Report(const std::shared_ptr<Job>& job, const std::vector<RasProgress>& progress);
    void Finish(const std::shared_ptr<Job>& job);

    Options m_options;
    QString m_busName;
    std::unique_ptr<NmBusClient> m_client; // for the callers, under m_callMutex
    std::unique_ptr<QThread> m_thread;
    NmSignalWatcher* m_watcher = nullptr;
    NmSecretAgent* m_agent = nullptr;
    QString m_agentPeer; // NetworkManager's bus name when the agent registered

    std::mutex m_callMutex;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<QString, std::shared_ptr<Job>> m_jobs; // by active-connection path
    // Signals of active connections no dial is attached to yet (only on the driver's thread).
    std::deque<std::pair<QString, std::vector<Event>>> m_early;
};

} // namespace qvpn
