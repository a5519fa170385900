#pragma once
// Test helpers for the dial-up service: a notifier that records what it is told, a driver that
// counts the calls it passes on, and a simulated service on the test's own files with a clock the
// test moves.

#include "platform/services/RasDriver.h"
#include "platform/services/SimulatedRasDriver.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvpn::test {

struct RasNotification {
    HRASCONN handle;
    UINT message;
    DWORD state;
    DWORD error;
    DWORD extendedError;
    std::thread::id thread;
};

// The notifier is a plain function, so what it hears is kept process-wide.
class RasNotifications {
public:
    static void Notifier(HRASCONN handle, UINT message, RASCONNSTATE state, DWORD error, DWORD extendedError);
    static void Reset();
    static std::vector<RasNotification> Events();
    // Waits until `done` holds for the events heard so far; false after `timeoutMs` without it.
    static bool WaitUntil(const std::function<bool(const std::vector<RasNotification>&)>& done,
                          int timeoutMs = 10000);
    // Waits for a notification with the connected flag or an error.
    static bool WaitForEnd(int timeoutMs = 10000);
};

// Passes every call to `inner` and counts it.
class RecordingRasDriver : public RasDriver {
public:
    explicit RecordingRasDriver(RasDriver& inner) : m_inner(inner) {}

    DWORD ValidateEntryName(const std::string& phonebook, const std::string& entryName) override;
    DWORD SetEntryProperties(const std::string& phonebook, const std::string& entryName,
                             const RASENTRYA& entry) override;
    DWORD GetEntryProperties(const std::string& phonebook, const std::string& entryName,
                             RASENTRYA& entry) override;
    DWORD Dial(const RasDialRequest& request, HRASCONN& handle) override;
    DWORD HangUp(HRASCONN handle) override;
    DWORD EnumConnections(std::vector<RasConnectionInfo>& connections) override;
    DWORD GetStatistics(HRASCONN handle, RAS_STATS& statistics) override;

    int Calls(const std::string& operation) const;
    std::vector<HRASCONN> HungUp() const;
    RasDialRequest LastDial() const;

private:
    void Count(const std::string& operation);

    RasDriver& m_inner;
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_calls;
    std::vector<HRASCONN> m_hungUp;
    RasDialRequest m_lastDial;
};

// Installs a driver for its lifetime.
class ScopedRasDriver {
public:
    explicit ScopedRasDriver(RasDriver* driver) : m_previous(SetRasDriver(driver)) {}
    ~ScopedRasDriver() { SetRasDriver(m_previous); }
    ScopedRasDriver(const ScopedRasDriver&) = delete;
    ScopedRasDriver& operator=(const ScopedRasDriver&) = delete;

private:
    RasDriver* m_previous;
};

// A simulated service on files below the test root, its clock moved by the test, installed (behind
// a recorder) for the object's lifetime. Dials step every millisecond unless the scenario says else.
class SimulatedService {
public:
    explicit SimulatedService(const std::string& scenario = "[*]\nStepDelay=1\n");
    ~SimulatedService();

    void SetScenario(const std::string& text);
    // A new service on the same files, as after a restart of the program; the old one's dials end.
    void Restart();
    void Advance(int64_t ms) { m_clock += ms; }
    SimulatedRasDriver& Driver() { return *m_driver; }
    RecordingRasDriver& Recorder() { return *m_recorder; }
    const SimulatedRasDriver::Options& Options() const { return m_options; }

private:
    std::atomic<int64_t> m_clock{1000000};
    SimulatedRasDriver::Options m_options;
    std::unique_ptr<SimulatedRasDriver> m_driver;
    std::unique_ptr<RecordingRasDriver> m_recorder;
    std::unique_ptr<ScopedRasDriver> m_installed;
};

} // namespace qvpn::test
