/*
 * Simulates dial-up connections for the RAS calls. Entry properties go straight to the Phonebook
 * file. Dial reads the entry, asks DialScenario for a plan, records the connection in the
 * RasConnectionTable file and starts one thread per dial. Run moves that thread through kStates,
 * writing each state with Advance and reporting it with Notify, until an error, the hold state, a
 * cancel or the last state. m_mutex and m_changed guard the job list and each job's flags, which
 * HangUp and the destructor use to stop threads. Ended threads are joined by ReapFinished on the
 * next Dial, or by the destructor.
 */
#include "platform/services/SimulatedRasDriver.h"

#include "platform/base/LastError.h"
#include "platform/base/Path.h"
#include "platform/services/Phonebook.h"
#include "platform/services/RasConnectionTable.h"
#include "platform/services/UserFolders.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace qvpn {

namespace {

// The states a dial walks through, in order.
const DWORD kStates[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, RASCS_Connected};

// A handle is the table's id cast to a pointer; id 0 is the null handle, which Dial never returns
// and HangUp rejects.
uint64_t IdOf(HRASCONN handle) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}

HRASCONN HandleOf(uint64_t id) {
    return reinterpret_cast<HRASCONN>(static_cast<uintptr_t>(id));
}

// Milliseconds from the monotonic clock, e.g. 5 s and 250000000 ns give 5250; changes to the wall
// clock do not move it.
int64_t MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

// A non-empty QVPN_DIALUP_SCENARIO names the scenario file; otherwise the file lies in the user's
// config folder.
SimulatedRasDriver::Options SimulatedRasDriver::DefaultOptions() {
    Options options;
    options.defaultPhonebook = Phonebook::DefaultPath();
    options.connectionTable = RasConnectionTable::DefaultPath();
    const char* scenario = getenv("QVPN_DIALUP_SCENARIO");
    options.scenarioFile = (scenario && *scenario) ? std::string(scenario)
                                                   : UserFolder("XDG_CONFIG_HOME", ".config") +
                                                         "/quorilan-vpn/dialup-scenario.ini";
    return options;
}

// Options may supply a clock, so dial timing can be driven from outside; without one the monotonic
// clock is used.
SimulatedRasDriver::SimulatedRasDriver(Options options) : m_options(std::move(options)) {
    if (!m_options.clock)
        m_options.clock = MonotonicMs;
}

// Marks every job cancelled and takes the list out under the lock. It then wakes all waits in Run
// and joins the threads without the lock held, since Run takes m_mutex before it ends.
SimulatedRasDriver::~SimulatedRasDriver() {
    std::list<std::shared_ptr<Job>> jobs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& job : m_jobs)
            job->cancelled = true;
        jobs.swap(m_jobs);
    }
    m_changed.notify_all();
    for (auto& job : jobs)
        if (job->thread.joinable())
            job->thread.join();
}

int64_t SimulatedRasDriver::Now() const {
    return m_options.clock();
}

// An empty phonebook name means the default phonebook; any other name goes through NativePath.
std::string SimulatedRasDriver::PhonebookPath(const std::string& phonebook) const {
    return phonebook.empty() ? m_options.defaultPhonebook : NativePath(phonebook.c_str());
}

DWORD SimulatedRasDriver::ValidateEntryName(const std::string& phonebook, const std::string& entryName) {
    return Phonebook(PhonebookPath(phonebook)).Validate(entryName);
}

DWORD SimulatedRasDriver::SetEntryProperties(const std::string& phonebook, const std::string& entryName,
                                             const RASENTRYA& entry) {
    return Phonebook(PhonebookPath(phonebook)).Write(entryName, entry);
}

DWORD SimulatedRasDriver::GetEntryProperties(const std::string& phonebook, const std::string& entryName,
                                             RASENTRYA& entry) {
    return Phonebook(PhonebookPath(phonebook)).Read(entryName, entry);
}

DWORD SimulatedRasDriver::Dial(const RasDialRequest& request, HRASCONN& handle) {
    // Joins the threads of dials that have ended, so the job list does not grow with every Dial.
    ReapFinished();
    RASENTRYA entry;
    DWORD rc = Phonebook(PhonebookPath(request.phonebook)).Read(request.entryName, entry);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::string address =
        request.phoneNumber.empty() ? std::string(entry.szLocalPhoneNumber) : request.phoneNumber;
    DialPlan plan =
        DialScenario::Load(m_options.scenarioFile).PlanFor(address, request.userName, request.password);
    if (address.empty()) {
        // Nowhere to go: the device cannot connect.
        plan.errorCode = ERROR_AUTOMATIC_VPN_FAILED;
        plan.errorState = RASCS_ConnectDevice;
    }
    // A refused dial returns before any record or thread exists, so it needs no hang-up.
    if (plan.refuseCode != 0)
        return plan.refuseCode;

    uint64_t id = 0;
    bool stored = RasConnectionTable(m_options.connectionTable)
                      .Update(Now(), [&](std::vector<RasConnectionRecord>& records, uint64_t& next) {
                          RasConnectionRecord r;
                          // Takes the next id from the counter Update passes in and records this
                          // process as owner.
                          r.handle = id = next++;
                          r.state = RASCS_OpenPort;
                          r.owner = static_cast<int>(getpid());
                          r.entryName = request.entryName;
                          r.phonebook = request.phonebook;
                          r.phoneNumber = address;
                          records.push_back(std::move(r));
                          return true;
                      });
    // id stays 0 if the callback never ran, which is treated like a failed update.
    if (!stored || id == 0)
        return ERROR_RASMAN_CANNOT_INITIALIZE;

    auto job = std::make_shared<Job>();
    job->handle = id;
    job->notifier = request.notifier;
    job->plan = plan;
    // Holding m_mutex keeps the new thread's first wait in Run from returning until handle,
    // threadId and the job list are set, so the notifier and HangUp see them.
    std::lock_guard<std::mutex> lock(m_mutex);
    handle = HandleOf(id); // before the thread can report anything
    job->thread = std::thread([this, job] { Run(job); });
    job->threadId = job->thread.get_id();
    m_jobs.push_back(job);
    return ERROR_SUCCESS;
}

// Example: with errorCode set and errorState equal to the sixth listed state, the first five
// states are reported without error and the sixth with errorCode, and the loop stops.
void SimulatedRasDriver::Run(const std::shared_ptr<Job>& job) {
    for (DWORD state : kStates) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Each step waits stepDelayMs but wakes at once on a cancel.
            m_changed.wait_for(lock, std::chrono::milliseconds(job->plan.stepDelayMs),
                               [&] { return job->cancelled; });
            if (job->cancelled)
                break;
        }
        DWORD error = (job->plan.errorCode != 0 && state == job->plan.errorState) ? job->plan.errorCode : 0;
        if (!Advance(*job, state, error))
            break; // hung up by another process
        Notify(*job, state, error);
        if (error != 0)
            break;
        if (state == job->plan.holdState) {
            // A server that stops answering mid-dial: only a hang-up (or the end) moves it on.
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return job->cancelled; });
            break;
        }
    }
    // finished is set under the lock, so ReapFinished joins only threads that are past their last
    // use of the job.
    std::lock_guard<std::mutex> lock(m_mutex);
    job->finished = true;
}

// Updates this dial's record; a record missing from the table means it was hung up elsewhere. A
// clean connect stamps connectedMs and sets dropAtMs, e.g. now 10000 with dropAfterSeconds 30
// gives 40000. A negative dropAfterSeconds gives 0.
bool SimulatedRasDriver::Advance(const Job& job, DWORD state, DWORD error) {
    bool found = false;
    int64_t now = Now();
    RasConnectionTable(m_options.connectionTable)
        .Update(now, [&](std::vector<RasConnectionRecord>& records, uint64_t&) {
            for (RasConnectionRecord& r : records) {
                if (r.handle != job.handle)
                    continue;
                found = true;
                r.state = state;
                r.error = error;
                if (state == RASCS_Connected && error == 0) {
                    r.connectedMs = now;
                    r.dropAtMs =
                        job.plan.dropAfterSeconds >= 0 ? now + int64_t(job.plan.dropAfterSeconds) * 1000 : 0;
                }
            }
            return found;
        });
    return found;
}

// The notifying flag is set and cleared under the lock so HangUp can wait out a callback in
// progress. The callback itself runs without the lock, so it may call HangUp.
void SimulatedRasDriver::Notify(Job& job, DWORD state, DWORD error) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (job.cancelled)
            return;
        job.notifying = true;
    }
    if (job.notifier)
        job.notifier(HandleOf(job.handle), WM_RASDIALEVENT, static_cast<RASCONNSTATE>(state), error, 0);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        job.notifying = false;
    }
    // Wakes a HangUp that is waiting for notifying to clear.
    m_changed.notify_all();
}

// Finished jobs are moved out under the lock and joined after it is released.
void SimulatedRasDriver::ReapFinished() {
    std::list<std::shared_ptr<Job>> done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_jobs.begin(); it != m_jobs.end();) {
            if ((*it)->finished)
                done.splice(done.end(), m_jobs, it++);
            else
                ++it;
        }
    }
    for (auto& job : done)
        job->thread.join();
}

DWORD SimulatedRasDriver::HangUp(HRASCONN handle) {
    uint64_t id = IdOf(handle);
    if (id == 0)
        return ERROR_INVALID_HANDLE;
    {
        // No notification of this dial may follow: stop it and wait out one in progress, unless the
        // notifier itself hangs up.
        std::unique_lock<std::mutex> lock(m_mutex);
        for (auto& job : m_jobs) {
            if (job->handle != id)
                continue;
            job->cancelled = true;
            m_changed.notify_all();
            // A notifier that hangs up its own dial runs on the job's thread, where waiting for
            // notifying to clear would never end.
            if (job->threadId != std::this_thread::get_id())
                m_changed.wait(lock, [&] { return !job->notifying; });
        }
    }
    // The record is removed whether or not this process started the dial; a dial running elsewhere
    // finds it gone at its next Advance and stops.
    bool found = false;
    bool usable =
        RasConnectionTable(m_options.connectionTable)
            .Update(Now(), [&](std::vector<RasConnectionRecord>& records, uint64_t&) {
                // erase_if returns how many records were removed; any count above zero means the
                // handle existed.
                found = std::erase_if(records, [&](const RasConnectionRecord& r) { return r.handle == id; });
                return found;
            });
    if (!usable)
        return ERROR_RASMAN_CANNOT_INITIALIZE;
    return found ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Lists every record in the table, whatever its state, as a VPN device named kDeviceName.
DWORD SimulatedRasDriver::EnumConnections(std::vector<RasConnectionInfo>& connections) {
    connections.clear();
    bool usable = RasConnectionTable(m_options.connectionTable)
                      .Update(Now(), [&](std::vector<RasConnectionRecord>& records, uint64_t&) {
                          for (const RasConnectionRecord& r : records) {
                              RasConnectionInfo info;
                              info.handle = HandleOf(r.handle);
                              info.entryName = r.entryName;
                              info.phonebook = r.phonebook;
                              info.deviceType = RASDT_Vpn;
                              info.deviceName = kDeviceName;
                              connections.push_back(std::move(info));
                          }
                          return false;
                      });
    return usable ? ERROR_SUCCESS : ERROR_RASMAN_CANNOT_INITIALIZE;
}

// A record that is not Up gives ERROR_NO_CONNECTION; a handle not in the table keeps
// ERROR_INVALID_HANDLE.
DWORD SimulatedRasDriver::GetStatistics(HRASCONN handle, RAS_STATS& statistics) {
    uint64_t id = IdOf(handle);
    DWORD rc = ERROR_INVALID_HANDLE;
    int64_t now = Now();
    bool usable = RasConnectionTable(m_options.connectionTable)
                      .Update(now, [&](std::vector<RasConnectionRecord>& records, uint64_t&) {
                          for (const RasConnectionRecord& r : records) {
                              if (r.handle != id)
                                  continue;
                              if (!r.Up()) {
                                  rc = ERROR_NO_CONNECTION;
                                  continue;
                              }
                              // The duration is clamped into the DWORD range and never goes below
                              // zero, e.g. connectedMs 1000 at now 61000 gives 60000.
                              int64_t ms = std::clamp<int64_t>(now - r.connectedMs, 0, 0xFFFFFFFFll);
                              memset(&statistics, 0, sizeof statistics);
                              statistics.dwSize = RAS_STATS_SIZE;
                              statistics.dwConnectDuration = static_cast<DWORD>(ms);
                              rc = ERROR_SUCCESS;
                          }
                          return false;
                      });
    return usable ? rc : ERROR_RASMAN_CANNOT_INITIALIZE;
}

} // namespace qvpn
