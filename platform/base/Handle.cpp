// Named mutexes as lock files: the kernel drops a flock when its process ends, also on kill -9.

#include "platform/base/Handle.h"
#include "platform/base/LastError.h"
#include "platform/base/Time.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Where this user's lock files live: a private folder, refused if someone else owns it.
std::string LockFolder() {
    // The per-user runtime folder is used when it is set, /tmp otherwise, with the uid in the name
    // to keep users apart.
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    std::string base = (runtime && *runtime) ? std::string(runtime) : "/tmp";
    std::string folder = base + "/quorilan-locks-" + std::to_string(getuid());
    // Its result is ignored: an existing folder is fine, and the lstat below decides whether what
    // stands there can be used.
    mkdir(folder.c_str(), 0700);
    struct stat st;
    // lstat refuses a link in the folder's place, and a folder owned by another user is refused
    // too.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return std::string();
    return folder;
}

// Keeps letters, digits, '-', '_' and '.' and percent-encodes everything else, so "Global\App"
// becomes "Global%5CApp" and no name can hold a '/'.
std::string EscapeName(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The process-wide state of one named mutex; every handle to the name shares it.
struct NamedLock {
    // The open lock file; closing it drops any flock held on it.
    int fd = -1;
    std::thread::id owner;
    // How many times the owning thread has taken the lock; 0 means this process does not hold it.
    int recursion = 0;
    int handles = 0;
};

// Guards g_locks and the fields of every NamedLock.
std::mutex g_locksMutex;
std::map<std::string, std::shared_ptr<NamedLock>> g_locks;

class MutexObject : public qvpn::KernelObject {
public:
    MutexObject(std::string name, std::shared_ptr<NamedLock> lock)
        : m_name(std::move(name)), m_lock(std::move(lock)) {}
    ~MutexObject() override {
        std::lock_guard<std::mutex> guard(g_locksMutex);
        // The last handle to the name closes the file, which also releases the flock, and removes
        // the name from the table.
        if (--m_lock->handles == 0) {
            close(m_lock->fd);
            g_locks.erase(m_name);
        }
    }

    DWORD Wait(DWORD milliseconds) override {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(g_locksMutex);
                if (m_lock->recursion > 0 && m_lock->owner == std::this_thread::get_id()) {
                    ++m_lock->recursion;
                    return WAIT_OBJECT_0;
                }
                // All threads here share one descriptor, and flock would grant the lock again on
                // the same open file, so the recursion == 0 test keeps other threads out while one
                // thread holds it.
                if (m_lock->recursion == 0 && flock(m_lock->fd, LOCK_EX | LOCK_NB) == 0) {
                    m_lock->owner = std::this_thread::get_id();
                    m_lock->recursion = 1;
                    return WAIT_OBJECT_0;
                }
            }
            if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline)
                return WAIT_TIMEOUT;
            // Polls every 10 ms outside the table lock, so that a Release from another thread can
            // get in; INFINITE never times out.
            Sleep(10);
        }
    }

    BOOL Release() {
        std::lock_guard<std::mutex> guard(g_locksMutex);
        if (m_lock->recursion == 0 || m_lock->owner != std::this_thread::get_id()) {
            SetLastError(288); // ERROR_NOT_OWNER
            return FALSE;
        }
        // The flock is dropped only when the outermost Release balances the first Wait.
        if (--m_lock->recursion == 0)
            flock(m_lock->fd, LOCK_UN);
        return TRUE;
    }

private:
    std::string m_name;
    std::shared_ptr<NamedLock> m_lock;
};

} // namespace

HANDLE CreateMutexA(void*, BOOL initialOwner, LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_NOT_SUPPORTED); // unnamed mutexes are not needed here
        return nullptr;
    }
    std::string folder = LockFolder();
    if (folder.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::string key = EscapeName(name);
    std::shared_ptr<NamedLock> lock;
    // True only when this process already had a handle to the name.
    bool existed = false;
    {
        std::lock_guard<std::mutex> guard(g_locksMutex);
        auto it = g_locks.find(key);
        if (it != g_locks.end()) {
            lock = it->second;
            existed = true;
        } else {
            std::string path = folder + "/" + key + ".lock";
            int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                SetLastErrorFromErrno(errno);
                return nullptr;
            }
            lock = std::make_shared<NamedLock>();
            lock->fd = fd;
            g_locks[key] = lock;
        }
        ++lock->handles;
    }
    auto* object = new MutexObject(key, lock);
    // One try without waiting; if another holder has the lock, the handle is still returned, not
    // owned.
    if (initialOwner)
        object->Wait(0);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return static_cast<qvpn::KernelObject*>(object);
}

BOOL ReleaseMutex(HANDLE handle) {
    // dynamic_cast turns a handle to any other kind of object, or a null one, into nullptr,
    // reported as an invalid handle.
    auto* object = dynamic_cast<MutexObject*>(static_cast<qvpn::KernelObject*>(handle));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return object->Release();
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    if (!handle || handle == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return static_cast<qvpn::KernelObject*>(handle)->Wait(milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Deleting a mutex handle runs the destructor that gives up its share of the named lock.
    delete static_cast<qvpn::KernelObject*>(handle);
    return TRUE;
}
