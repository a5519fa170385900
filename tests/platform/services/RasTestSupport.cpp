/*
 * Collects dial notifications process-wide, so a plain-function callback can pass them to tests,
 * and builds a simulated service that tests drive. Notifier appends each call to one shared list
 * under g_mutex and wakes all waiters; WaitUntil re-runs the caller's predicate against the whole
 * list on every wake. RecordingRasDriver forwards every call to its inner driver after counting it
 * under its own mutex. SimulatedService points the simulated driver at files under the test root
 * and at a clock the test moves, writes the scenario, then builds the driver, wraps it in a
 * recorder and installs the recorder. Teardown runs in the reverse order.
 */
#include "tests/platform/services/RasTestSupport.h"

#include "tests/support/TestEnv.h"

#include <chrono>

namespace qvpn::test {

namespace {

// Shared by every notification in the process, whatever dial sent it. Reset empties the list
// between tests.
std::mutex g_mutex;
std::condition_variable g_heard;
std::vector<RasNotification> g_events;

} // namespace

// The thread id is kept so tests can check which thread the service calls back on. The notify
// happens after the lock is released, so woken waiters do not block on it at once.
void RasNotifications::Notifier(HRASCONN handle, UINT message, RASCONNSTATE state, DWORD error,
                                DWORD extendedError) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_events.push_back({handle, message, state, error, extendedError, std::this_thread::get_id()});
    }
    g_heard.notify_all();
}

void RasNotifications::Reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.clear();
}

// Returns a copy, so the caller can look at it without holding the lock while more notifications
// arrive.
std::vector<RasNotification> RasNotifications::Events() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_events;
}

bool RasNotifications::WaitUntil(const std::function<bool(const std::vector<RasNotification>&)>& done,
                                 int timeoutMs) {
    std::unique_lock<std::mutex> lock(g_mutex);
    // wait_for checks the predicate before the first wait, so a condition that already holds
    // returns at once. Spurious wakes are checked again. On timeout the result is the predicate's
    // last value.
    return g_heard.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(g_events); });
}

bool RasNotifications::WaitForEnd(int timeoutMs) {
    return WaitUntil(
        [](const std::vector<RasNotification>& events) {
            // Only the newest event counts. A successful dial ends with a state that has the
            // RASCS_DONE bit, while a failed one ends with a nonzero error in whatever state it
            // reached.
            return !events.empty() && ((events.back().state & RASCS_DONE) || events.back().error != 0);
        },
        timeoutMs);
}

// operator[] starts a first-time operation at zero, so the first call records 1.
void RecordingRasDriver::Count(const std::string& operation) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_calls[operation];
}

DWORD RecordingRasDriver::ValidateEntryName(const std::string& phonebook, const std::string& entryName) {
    Count("ValidateEntryName");
    return m_inner.ValidateEntryName(phonebook, entryName);
}

DWORD RecordingRasDriver::SetEntryProperties(const std::string& phonebook, const std::string& entryName,
                                             const RASENTRYA& entry) {
    Count("SetEntryProperties");
    return m_inner.SetEntryProperties(phonebook, entryName, entry);
}

DWORD RecordingRasDriver::GetEntryProperties(const std::string& phonebook, const std::string& entryName,
                                             RASENTRYA& entry) {
    Count("GetEntryProperties");
    return m_inner.GetEntryProperties(phonebook, entryName, entry);
}

// The request is stored in the same locked block as the count. The lock is released before the
// inner call, so the recorder never holds its mutex while the service works.
DWORD RecordingRasDriver::Dial(const RasDialRequest& request, HRASCONN& handle) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_calls["Dial"];
        m_lastDial = request;
    }
    return m_inner.Dial(request, handle);
}

DWORD RecordingRasDriver::HangUp(HRASCONN handle) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_calls["HangUp"];
        m_hungUp.push_back(handle);
    }
    return m_inner.HangUp(handle);
}

DWORD RecordingRasDriver::EnumConnections(std::vector<RasConnectionInfo>& connections) {
    Count("EnumConnections");
    return m_inner.EnumConnections(connections);
}

DWORD RecordingRasDriver::GetStatistics(HRASCONN handle, RAS_STATS& statistics) {
    Count("GetStatistics");
    return m_inner.GetStatistics(handle, statistics);
}

// Uses find rather than operator[], so this can stay const and an operation never called reads 0
// without adding an entry.
int RecordingRasDriver::Calls(const std::string& operation) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_calls.find(operation);
    return it == m_calls.end() ? 0 : it->second;
}

std::vector<HRASCONN> RecordingRasDriver::HungUp() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hungUp;
}

RasDialRequest RecordingRasDriver::LastDial() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastDial;
}

// Reset comes first so notifications from an earlier test are not seen. The clock reads m_clock
// through this, starting at 1000000, and moves only through Advance.
SimulatedService::SimulatedService(const std::string& scenario) {
    RasNotifications::Reset();
    m_options.defaultPhonebook = TestRoot() + "/rasphone.pbk";
    m_options.connectionTable = TestRoot() + "/runtime/connections";
    m_options.scenarioFile = TestRoot() + "/scenario.ini";
    m_options.clock = [this] { return m_clock.load(); };
    // The scenario is written before the first driver is built, so the driver starts with it on
    // disk.
    SetScenario(scenario);
    Restart();
}

void SimulatedService::Restart() {
    // Uninstalling comes first, so the global driver never points at a recorder or driver that is
    // being destroyed. The old driver is then destroyed before a new one opens the same files.
    m_installed.reset();
    m_driver.reset();
    m_driver = std::make_unique<SimulatedRasDriver>(m_options);
    m_recorder = std::make_unique<RecordingRasDriver>(*m_driver);
    m_installed = std::make_unique<ScopedRasDriver>(m_recorder.get());
}

SimulatedService::~SimulatedService() {
    // The global driver goes back to whatever was installed before this service. After the body,
    // member destruction frees the recorder.
    m_installed.reset();
    m_driver.reset(); // stops its dials before the recorder goes
}

// Only rewrites the file. A change mid-test, as in the hang-up test, applies to dials made
// afterwards.
void SimulatedService::SetScenario(const std::string& text) {
    WriteFile(m_options.scenarioFile, text);
}

} // namespace qvpn::test
