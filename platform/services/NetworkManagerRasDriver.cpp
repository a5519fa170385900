/*
 * Runs the dialer's RAS calls on NetworkManager over the system D-Bus: phone-book entries are
 * saved connection profiles found by their id, a dial updates the profile in memory, offers the
 * password to the driver's own secret agent and activates it, and the number at the end of the
 * active connection's object path serves as the HRASCONN. State signals reach OnSignal through
 * NmSignalWatcher on the driver's thread, are matched to dial jobs in m_jobs (guarded by m_mutex),
 * turned into RAS states by each job's progress tracker and passed to the caller's notifier.
 * m_callMutex keeps callers' bus calls one at a time, and signals for a path with no attached job
 * wait in m_early until Attach takes them.
 */
#include "platform/services/NetworkManagerRasDriver.h"

#include "platform/base/String.h"
#include "platform/services/NmBusClient.h"
#include "platform/services/NmEntrySettings.h"
#include "platform/services/NmRuntimeFile.h"
#include "platform/services/NmSecretAgent.h"
#include "platform/services/NmSignalWatcher.h"
#include "platform/services/Phonebook.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace qvpn {

namespace {

const char kActiveInterface[] = "org.freedesktop.NetworkManager.Connection.Active";
const char kVpnInterface[] = "org.freedesktop.NetworkManager.VPN.Connection";
// Signals of connections nobody dials here are kept only briefly.
const size_t kMaxEarlyPaths = 32;
// Caps each early path's events; past kMaxEarlyPaths the oldest path is dropped.
const size_t kMaxEarlyEvents = 32;

// Default clock: monotonic milliseconds, so connection durations do not jump when the wall clock
// is set.
int64_t MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Entry names, users and domains pass through CString's ToUtf8 before they go on the bus.
QString Utf8(const std::string& cp949) {
    return QString::fromStdString(CString(cp949.c_str()).ToUtf8());
}

// The handle of an active connection is its object's number.
HRASCONN HandleOf(const QString& activePath) {
    // Example: the prefix followed by "17" gives handle 17; no prefix, a non-numeric rest or "0"
    // gives nullptr, so zero never serves as a handle. PathOf below turns a handle back into the
    // path.
    if (!activePath.startsWith(NmBusClient::kActivePrefix))
        return nullptr;
    bool ok = false;
    qulonglong n = activePath.mid(static_cast<int>(strlen(NmBusClient::kActivePrefix))).toULongLong(&ok);
    return ok && n != 0 ? reinterpret_cast<HRASCONN>(static_cast<uintptr_t>(n)) : nullptr;
}

QString PathOf(HRASCONN handle) {
    return QString(NmBusClient::kActivePrefix) + QString::number(reinterpret_cast<uintptr_t>(handle));
}

// Any byte below 0x20, such as a newline or tab, counts; bytes of 0x80 and above pass because the
// char is read as unsigned.
bool HasControl(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

QDBusConnection Connect(QString& name) {
    static std::atomic<int> counter{0};
    // Each call opens its own named connection (qvpn-networkmanager-1, -2, ...), so disconnecting
    // one by name leaves the others open.
    name = QString("qvpn-networkmanager-%1").arg(++counter);
    // Read at every connection: the bus library would keep the first address it saw for the process.
    const char* address = getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address && *address)
        return QDBusConnection::connectToBus(QString::fromLocal8Bit(address), name);
    return QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
}

} // namespace

NetworkManagerRasDriver::NetworkManagerRasDriver(Options options) : m_options(std::move(options)) {
    // Both defaults are filled in here, so Now() and the runtime file never see an empty option.
    if (!m_options.clock)
        m_options.clock = MonotonicMs;
    if (m_options.runtimeFile.empty())
        m_options.runtimeFile = NmRuntimeFile::DefaultPath();
    NmEntrySettings::RegisterTypes();
    QDBusConnection bus = Connect(m_busName);
    m_client = std::make_unique<NmBusClient>(bus);

    // The watcher and agent are moved to m_thread, so their slots, and therefore OnSignal and
    // Attach, run there rather than on a caller's thread.
    m_thread = std::make_unique<QThread>();
    m_watcher = new NmSignalWatcher([this](const QString& path, bool vpn, uint state, uint reason) {
        OnSignal(path, vpn, state, reason);
    });
    m_agent = new NmSecretAgent;
    m_watcher->moveToThread(m_thread.get());
    m_agent->moveToThread(m_thread.get());
    m_thread->start();
    // Without a bus the thread still runs but nothing is subscribed or exported; later calls then
    // fail through Failure.
    if (!bus.isConnected())
        return;
    // An empty object path subscribes to the signals of every active connection; these rules are
    // in place before any Activate, which Attach relies on.
    bus.connect(NmBusClient::kService, QString(), kVpnInterface, "VpnStateChanged", m_watcher,
                SLOT(OnVpnStateChanged(uint, uint, QDBusMessage)));
    bus.connect(NmBusClient::kService, QString(), kActiveInterface, "StateChanged", m_watcher,
                SLOT(OnStateChanged(uint, uint, QDBusMessage)));
    // Only exported here; it is registered with NetworkManager in EnsureAgent.
    bus.registerObject(NmSecretAgent::kObjectPath, m_agent, QDBusConnection::ExportScriptableSlots);
}

NetworkManagerRasDriver::~NetworkManagerRasDriver() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cancelling every job first makes Report stop before its next notification, and
        // notify_all wakes any HangUp waiting on m_changed.
        for (auto& [path, job] : m_jobs)
            job->cancelled = true;
    }
    m_changed.notify_all();
    QDBusConnection bus(m_busName);
    bus.unregisterObject(NmSecretAgent::kObjectPath);
    bus.disconnect(NmBusClient::kService, QString(), kVpnInterface, "VpnStateChanged", m_watcher,
                   SLOT(OnVpnStateChanged(uint, uint, QDBusMessage)));
    bus.disconnect(NmBusClient::kService, QString(), kActiveInterface, "StateChanged", m_watcher,
                   SLOT(OnStateChanged(uint, uint, QDBusMessage)));
    // The thread is stopped before the watcher and agent it runs are deleted, and the client is
    // dropped before its bus connection is closed.
    m_thread->quit();
    m_thread->wait();
    delete m_watcher;
    delete m_agent;
    m_client.reset();
    QDBusConnection::disconnectFromBus(m_busName);
}

// Probes on a separate, short-lived connection: true when the service name has an owner on the
// bus.
bool NetworkManagerRasDriver::ServiceAnswers() {
    QString name;
    QDBusConnection bus = Connect(name);
    bool answers = !NmBusClient(bus).Owner().isEmpty();
    QDBusConnection::disconnectFromBus(name);
    return answers;
}

int64_t NetworkManagerRasDriver::Now() const {
    return m_options.clock();
}

DWORD NetworkManagerRasDriver::Failure(DWORD otherwise) const {
    // A bus that cannot reach NetworkManager overrides the specific error with
    // ERROR_RASMAN_CANNOT_INITIALIZE.
    return m_client->Unreachable() ? DWORD(ERROR_RASMAN_CANNOT_INITIALIZE) : otherwise;
}

DWORD NetworkManagerRasDriver::ValidateEntryName(const std::string&, const std::string& entryName) {
    if (!Phonebook::IsValidEntryName(entryName))
        return ERROR_INVALID_NAME;
    std::lock_guard<std::mutex> lock(m_callMutex);
    QString path = m_client->FindConnection(Utf8(entryName));
    if (!path.isEmpty())
        return ERROR_ALREADY_EXISTS;
    // An empty lookup result is told apart from a failed lookup by the client's error name.
    return m_client->ErrorName().isEmpty() ? DWORD(ERROR_SUCCESS) : Failure(ERROR_CANNOT_OPEN_PHONEBOOK);
}

DWORD NetworkManagerRasDriver::SetEntryProperties(const std::string&, const std::string& entryName,
                                                  const RASENTRYA& entry) {
    if (!Phonebook::IsValidEntryName(entryName))
        return ERROR_INVALID_NAME;
    // An empty number is accepted; Dial then falls back to the gateway stored in the profile.
    if (entry.szLocalPhoneNumber[0] && !NmEntrySettings::IsSafeAddress(entry.szLocalPhoneNumber))
        return NmStateMap::kBadServerAddress;
    std::lock_guard<std::mutex> lock(m_callMutex);
    QString id = Utf8(entryName);
    QString path = m_client->FindConnection(id);
    if (!m_client->ErrorName().isEmpty())
        return Failure(ERROR_CANNOT_OPEN_PHONEBOOK);
    // No profile yet adds a new one; otherwise the existing profile is updated in place.
    NmSettingsMap settings = NmEntrySettings::FromEntry(id, entry);
    if (path.isEmpty())
        return m_client->AddConnection(settings).isEmpty() ? Failure(ERROR_CANNOT_WRITE_PHONEBOOK)
                                                           : DWORD(ERROR_SUCCESS);
    // Replacing an entry keeps its profile's identity.
    NmSettingsMap old;
    if (!m_client->GetSettings(path, old))
        return Failure(ERROR_CANNOT_OPEN_PHONEBOOK);
    // Only the uuid of the old connection section is carried over; every other setting comes from
    // the entry.
    QVariantMap connection = settings["connection"];
    connection["uuid"] = old.value("connection").value("uuid");
    settings["connection"] = connection;
    return m_client->Update(path, settings) ? DWORD(ERROR_SUCCESS) : Failure(ERROR_CANNOT_WRITE_PHONEBOOK);
}

DWORD NetworkManagerRasDriver::GetEntryProperties(const std::string&, const std::string& entryName,
                                                  RASENTRYA& entry) {
    std::lock_guard<std::mutex> lock(m_callMutex);
    QString path = m_client->FindConnection(Utf8(entryName));
    if (path.isEmpty())
        return m_client->ErrorName().isEmpty() ? DWORD(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY)
                                               : Failure(ERROR_CANNOT_OPEN_PHONEBOOK);
    NmSettingsMap settings;
    if (!m_client->GetSettings(path, settings))
        return Failure(ERROR_CANNOT_OPEN_PHONEBOOK);
    // A stored profile that ToEntry cannot read as an entry reports ERROR_CORRUPT_PHONEBOOK.
    return NmEntrySettings::ToEntry(settings, entry) ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_CORRUPT_PHONEBOOK);
}

bool NetworkManagerRasDriver::EnsureAgent() {
    QString owner = m_client->Owner();
    if (owner.isEmpty())
        return false;
    // Registration is redone only when the service's bus owner changes, for example after
    // NetworkManager restarts; m_agentPeer is set only after success, so a failed registration is
    // tried again at the next dial.
    if (owner == m_agentPeer)
        return true;
    m_agent->SetPeer(owner);
    // One identifier per driver: NetworkManager keeps one agent per identifier and user.
    static std::atomic<int> counter{0};
    QString identifier = QString("org.quorilan.vpn.dialer.p%1.n%2").arg(getpid()).arg(++counter);
    if (!m_client->RegisterAgent(identifier))
        return false;
    m_agentPeer = owner;
    return true;
}

DWORD NetworkManagerRasDriver::Dial(const RasDialRequest& request, HRASCONN& handle) {
    // Without an event loop no state would ever be reported: the dial would hang.
    if (!QCoreApplication::instance())
        return ERROR_RASMAN_CANNOT_INITIALIZE;
    // The address comes from the downloaded server list: nothing else than a host name or an IPv4
    // address is handed on.
    std::string address = request.phoneNumber;
    // Empty here means the gateway stored in the profile is used below.
    if (!address.empty() && !NmEntrySettings::IsSafeAddress(address))
        return NmStateMap::kBadServerAddress;
    // The user and domain end up in the plugin's options for pppd; the password only travels on the bus.
    if (HasControl(request.userName) || HasControl(request.domain))
        return ERROR_WRONG_INFO_SPECIFIED;

    std::unique_lock<std::mutex> calls(m_callMutex);
    QString connectionPath = m_client->FindConnection(Utf8(request.entryName));
    if (connectionPath.isEmpty())
        return m_client->ErrorName().isEmpty() ? DWORD(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY)
                                               : Failure(ERROR_CANNOT_OPEN_PHONEBOOK);
    NmSettingsMap settings;
    if (!m_client->GetSettings(connectionPath, settings))
        return Failure(ERROR_CANNOT_OPEN_PHONEBOOK);
    // Both sources go through the same check, so an unsafe gateway stored in the profile is
    // refused as well.
    QString gateway = address.empty() ? NmEntrySettings::VpnData(settings).value("gateway")
                                      : QString::fromLatin1(address.c_str());
    if (!NmEntrySettings::IsSafeAddress(gateway.toStdString()))
        return NmStateMap::kBadServerAddress;
    settings = NmEntrySettings::ForDial(settings, gateway, Utf8(request.userName), Utf8(request.domain));
    // The dial's settings are not saved to disk; a refusal reports ERROR_WRONG_INFO_SPECIFIED.
    if (!m_client->UpdateInMemory(connectionPath, settings))
        return Failure(ERROR_WRONG_INFO_SPECIFIED);
    if (!EnsureAgent())
        return ERROR_RASMAN_CANNOT_INITIALIZE;

    std::string password = CString(request.password.c_str()).ToUtf8();
    // The password is offered before activation so the agent holds it when NetworkManager asks,
    // then the local copy is zeroed.
    m_agent->Offer(connectionPath, password);
    std::fill(password.begin(), password.end(), '\0');
    QString activePath = m_client->Activate(connectionPath);
    HRASCONN activeHandle = HandleOf(activePath);
    // On failure the offer is withdrawn; an activation whose path yields no handle is deactivated,
    // and a refused activation is mapped from the bus error name and message.
    if (!activeHandle) {
        m_agent->Withdraw(connectionPath);
        if (!activePath.isEmpty()) {
            m_client->Deactivate(activePath);
            return ERROR_RASMAN_CANNOT_INITIALIZE;
        }
        return Failure(NmStateMap::ErrorForRefusal(m_client->ErrorName(), m_client->ErrorMessage()));
    }
    // Bus calls are over; the job is registered under m_mutex only.
    calls.unlock();

    auto job = std::make_shared<Job>();
    job->activePath = activePath;
    job->connectionPath = connectionPath;
    job->owner = m_agentPeer;
    job->notifier = request.notifier;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handle = activeHandle; // before the driver's thread can report anything
        m_jobs[activePath] = job;
    }
    // Queued to the watcher's thread, so Attach runs after the signals already received there and
    // finds them in m_early.
    QMetaObject::invokeMethod(
        m_watcher, [this, job] { Attach(job); }, Qt::QueuedConnection);
    return ERROR_SUCCESS;
}

void NetworkManagerRasDriver::OnSignal(const QString& path, bool vpn, uint state, uint reason) {
    std::shared_ptr<Job> job;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_jobs.find(path);
        // A job is found only once attached; before that its signals go to m_early, so none can
        // pass the accepted state Attach reports first.
        if (it != m_jobs.end() && it->second->attached)
            job = it->second;
    }
    if (job) {
        Deliver(job, {vpn, state, reason});
        return;
    }
    if (!path.startsWith(NmBusClient::kActivePrefix))
        return;
    // A dial whose activation has not returned yet may own it: kept until it attaches.
    auto early = std::find_if(m_early.begin(), m_early.end(), [&](const auto& e) { return e.first == path; });
    if (early == m_early.end()) {
        // Example: the 33rd unknown path evicts the oldest one, and a path's 33rd event is
        // dropped.
        if (m_early.size() >= kMaxEarlyPaths)
            m_early.pop_front();
        m_early.emplace_back(path, std::vector<Event>());
        early = std::prev(m_early.end());
    }
    if (early->second.size() < kMaxEarlyEvents)
        early->second.push_back({vpn, state, reason});
}

void NetworkManagerRasDriver::Attach(const std::shared_ptr<Job>& job) {
    std::vector<Event> early;
    auto it = std::find_if(m_early.begin(), m_early.end(),
                           [&](const auto& e) { return e.first == job->activePath; });
    // The early events are taken out before the job is marked attached, and a job cancelled by
    // HangUp or the destructor gets no reports at all.
    if (it != m_early.end()) {
        early = std::move(it->second);
        m_early.erase(it);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (job->cancelled)
            return;
        job->attached = true;
    }
    Report(job, job->progress.Accepted());
    // The match rules were in place before the activation was asked for, so every signal of it is
    // here or on its way. This thread never waits for NetworkManager: it may be waiting for our agent.
    for (const Event& event : early)
        Deliver(job, event);
}

void NetworkManagerRasDriver::Deliver(const std::shared_ptr<Job>& job, const Event& event) {
    // Signals after the final state are ignored.
    if (job->progress.Finished())
        return;
    std::vector<RasProgress> progress = event.vpn ? job->progress.OnVpnState(event.state, event.reason)
                                                  : job->progress.OnActiveState(event.state, event.reason);
    // While connected, the connection start is recorded for this owner and path in the runtime
    // file, where GetStatistics reads it.
    if (job->progress.Connected()) {
        int64_t since = 0;
        NmRuntimeFile(m_options.runtimeFile)
            .ConnectedSince(job->owner.toStdString(), job->activePath.toStdString(), Now(), since);
    }
    Report(job, progress);
    // A finished job withdraws its password offer and leaves m_jobs.
    if (job->progress.Finished())
        Finish(job);
}

void NetworkManagerRasDriver::Report(const std::shared_ptr<Job>& job,
                                     const std::vector<RasProgress>& progress) {
    for (const RasProgress& p : progress) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Checked before every notification, so HangUp stops a job between states.
            if (job->cancelled)
                return;
            // notifying stays true across the call, which runs without the lock, so HangUp can
            // wait it out and the notifier may itself hang up.
            job->notifying = true;
        }
        if (job->notifier)
            job->notifier(HandleOf(job->activePath), WM_RASDIALEVENT, static_cast<RASCONNSTATE>(p.state),
                          p.error, 0);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            job->notifying = false;
        }
        m_changed.notify_all();
    }
}

void NetworkManagerRasDriver::Finish(const std::shared_ptr<Job>& job) {
    m_agent->Withdraw(job->connectionPath);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_jobs.find(job->activePath);
    // Only this same job is removed; a newer dial may since have taken the same path.
    if (it != m_jobs.end() && it->second == job)
        m_jobs.erase(it);
}

DWORD NetworkManagerRasDriver::HangUp(HRASCONN handle) {
    QString activePath = PathOf(handle);
    {
        // No notification of this dial may follow: stop it and wait out one in progress, unless the
        // notifier itself hangs up.
        std::unique_lock<std::mutex> lock(m_mutex);
        auto it = m_jobs.find(activePath);
        if (it != m_jobs.end()) {
            std::shared_ptr<Job> job = it->second;
            job->cancelled = true;
            m_jobs.erase(it);
            // On the driver's thread the caller is the notifier itself, and waiting for notifying
            // to clear would never end.
            if (QThread::currentThread() != m_thread.get())
                m_changed.wait(lock, [&] { return !job->notifying; });
            m_agent->Withdraw(job->connectionPath);
        }
    }
    std::lock_guard<std::mutex> lock(m_callMutex);
    // On success the connection's record in the runtime file is dropped; otherwise
    // ERROR_INVALID_HANDLE unless the service is unreachable.
    if (m_client->Deactivate(activePath)) {
        NmRuntimeFile(m_options.runtimeFile)
            .Forget(m_client->Owner().toStdString(), activePath.toStdString());
        return ERROR_SUCCESS;
    }
    return Failure(ERROR_INVALID_HANDLE);
}

DWORD NetworkManagerRasDriver::EnumConnections(std::vector<RasConnectionInfo>& connections) {
    connections.clear();
    std::vector<NmActiveConnection> active;
    std::lock_guard<std::mutex> lock(m_callMutex);
    if (!m_client->ActiveConnections(active))
        return Failure(ERROR_RASMAN_CANNOT_INITIALIZE);
    for (const NmActiveConnection& c : active) {
        HRASCONN handle = HandleOf(c.path);
        // Only VPN connections with a valid handle that are activating or activated are listed.
        if (c.type != "vpn" || !handle ||
            (c.state != NmStateMap::ActiveActivating && c.state != NmStateMap::ActiveActivated))
            continue;
        RasConnectionInfo info;
        info.handle = handle;
        info.entryName = CString::FromUtf8(c.id.toStdString()).Str();
        info.deviceType = RASDT_Vpn;
        info.deviceName = kDeviceName;
        connections.push_back(std::move(info));
    }
    return ERROR_SUCCESS;
}

DWORD NetworkManagerRasDriver::GetStatistics(HRASCONN handle, RAS_STATS& statistics) {
    QString activePath = PathOf(handle);
    NmActiveConnection active;
    std::string owner;
    {
        std::lock_guard<std::mutex> lock(m_callMutex);
        if (!m_client->Active(activePath, active) || active.type != "vpn")
            return Failure(ERROR_INVALID_HANDLE);
        owner = m_client->Owner().toStdString();
    }
    // A connection still activating reports ERROR_NO_CONNECTION.
    if (active.state != NmStateMap::ActiveActivated)
        return ERROR_NO_CONNECTION;
    int64_t now = Now();
    int64_t since = now;
    // Without a record in the runtime file the duration is 0.
    if (!NmRuntimeFile(m_options.runtimeFile).ConnectedSince(owner, activePath.toStdString(), now, since))
        since = now;
    memset(&statistics, 0, sizeof statistics);
    statistics.dwSize = RAS_STATS_SIZE;
    // Milliseconds, e.g. since = now - 5000 gives 5000; the clamp keeps the value within 0 to
    // 4294967295.
    statistics.dwConnectDuration = static_cast<DWORD>(std::clamp<int64_t>(now - since, 0, 0xFFFFFFFFll));
    return ERROR_SUCCESS;
}

} // namespace qvpn
