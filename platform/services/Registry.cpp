/*
 * Provides the registry calls on top of a RegistryStore file. HKEY_CURRENT_USER is the root of the
 * default store, and every other HKEY points at a heap OpenKey holding a key path and the store it
 * belongs to. Each call turns its handle and optional subkey into a full backslash path with
 * FullPath, then loads the store or changes it through Update, so a handle caches no key data.
 * Open and create hand out new handles that RegCloseKey frees; values are kept as a type plus raw
 * bytes.
 */
#include "platform/services/Registry.h"

#include "platform/base/LastError.h"
#include "platform/services/RegistryStore.h"

#include <cstring>
#include <new>
#include <string>

namespace {

// What an HKEY other than the root points at.
struct OpenKey {
    // Marks a live OpenKey: KeyOf accepts only handles whose first field holds it.
    static const DWORD kMagic = 0x4B455931;
    DWORD magic = kMagic;
    std::string path;
    qvpn::RegistryStore store;
    OpenKey(std::string keyPath, std::string storePath)
        : path(std::move(keyPath)), store(std::move(storePath)) {}
};

// Null and the root handle are not OpenKeys.
OpenKey* KeyOf(HKEY key) {
    if (!key || key == HKEY_CURRENT_USER)
        return nullptr;
    OpenKey* open = reinterpret_cast<OpenKey*>(key);
    return open->magic == OpenKey::kMagic ? open : nullptr;
}

bool IsRoot(HKEY key) {
    return key == HKEY_CURRENT_USER;
}

// The full path of `subKey` below `root`, with separators tidied; false for an invalid root.
bool FullPath(HKEY root, LPCSTR subKey, std::string& path, std::string& storePath) {
    if (IsRoot(root)) {
        path.clear();
        storePath = qvpn::RegistryStore::DefaultPath();
    } else if (OpenKey* open = KeyOf(root)) {
        path = open->path;
        storePath = open->store.Path();
    } else {
        return false;
    }
    std::string sub = subKey ? subKey : "";
    // Leading and trailing backslashes are stripped: "\\Software\\App\\" below key "A" gives
    // "A\\Software\\App". Separators inside are kept as given.
    while (!sub.empty() && sub.front() == '\\')
        sub.erase(0, 1);
    while (!sub.empty() && sub.back() == '\\')
        sub.pop_back();
    if (!sub.empty())
        path = path.empty() ? sub : path + "\\" + sub;
    return true;
}

bool KeyExists(const qvpn::RegistryData& data, const std::string& path) {
    // The empty path is the root and always exists; a key also exists when some stored key lies
    // below it.
    if (path.empty() || data.keys.count(path))
        return true;
    std::string prefix = path + "\\";
    // lower_bound gives the first key not below "path\\"; the key exists when that key's leading
    // part equals the prefix under RegistryNameLess. A stored "A\\B\\C" makes "A\\B" exist.
    auto it = data.keys.lower_bound(prefix);
    if (it == data.keys.end() || it->first.size() < prefix.size())
        return false;
    return !qvpn::RegistryNameLess()(it->first.substr(0, prefix.size()), prefix) &&
           !qvpn::RegistryNameLess()(prefix, it->first.substr(0, prefix.size()));
}

HKEY NewHandle(const std::string& path, const std::string& storePath) {
    // nothrow turns an allocation failure into a null handle, which the callers report as
    // ERROR_OUTOFMEMORY.
    OpenKey* open = new (std::nothrow) OpenKey(path, storePath);
    return reinterpret_cast<HKEY>(open);
}

} // namespace

LONG RegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD, REGSAM, HKEY* result) {
    std::string path, storePath;
    // A null result pointer and an invalid root give the same code.
    if (!result || !FullPath(root, subKey, path, storePath))
        return ERROR_INVALID_HANDLE;
    qvpn::RegistryData data;
    LONG rc = qvpn::RegistryStore(storePath).Load(data);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (!KeyExists(data, path))
        return ERROR_FILE_NOT_FOUND;
    HKEY key = NewHandle(path, storePath);
    if (!key)
        return ERROR_OUTOFMEMORY;
    *result = key;
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY root, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, void*, HKEY* result,
                     LPDWORD disposition) {
    std::string path, storePath;
    if (!result || !FullPath(root, subKey, path, storePath))
        return ERROR_INVALID_HANDLE;
    bool created = false;
    // The existence check and the insert run in one Update; `write` is set only when a key is
    // added, so opening an existing key leaves the file unwritten.
    LONG rc = qvpn::RegistryStore(storePath).Update([&](qvpn::RegistryData& data, bool& write) {
        if (!KeyExists(data, path)) {
            // operator[] inserts the key with no values.
            data.keys[path];
            created = write = true;
        }
        return static_cast<LONG>(ERROR_SUCCESS);
    });
    if (rc != ERROR_SUCCESS)
        return rc;
    HKEY key = NewHandle(path, storePath);
    if (!key)
        return ERROR_OUTOFMEMORY;
    *result = key;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    std::string path, storePath;
    if (!FullPath(key, nullptr, path, storePath))
        return ERROR_INVALID_HANDLE;
    // A data buffer needs a size; with null data the call only reports the type and size.
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    qvpn::RegistryData store;
    LONG rc = qvpn::RegistryStore(storePath).Load(store);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The path must be stored itself: a key that exists only through its subkeys has no values
    // here and gives ERROR_FILE_NOT_FOUND.
    auto keyIt = store.keys.find(path);
    if (keyIt == store.keys.end())
        return ERROR_FILE_NOT_FOUND;
    // A null name is the default value, stored under "".
    auto valueIt = keyIt->second.find(name ? name : "");
    if (valueIt == keyIt->second.end())
        return ERROR_FILE_NOT_FOUND;
    const qvpn::RegistryValue& value = valueIt->second;
    DWORD needed = static_cast<DWORD>(value.data.size());
    if (type)
        *type = value.type;
    if (!data) {
        if (size)
            *size = needed;
        return ERROR_SUCCESS;
    }
    // Too small a buffer: the needed size is returned and the buffer is left untouched.
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    memcpy(data, value.data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    std::string path, storePath;
    // Values cannot be set on the root itself.
    if (!FullPath(key, nullptr, path, storePath) || IsRoot(key))
        return ERROR_INVALID_HANDLE;
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    return qvpn::RegistryStore(storePath).Update([&](qvpn::RegistryData& store, bool& write) {
        // operator[] creates the key and the value when missing, so setting a value also creates
        // its key in the store.
        qvpn::RegistryValue& value = store.keys[path][name ? name : ""];
        value.type = type;
        // Null data with size 0 stores an empty value.
        value.data.assign(reinterpret_cast<const char*>(data), size);
        write = true;
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LONG RegDeleteValueA(HKEY key, LPCSTR name) {
    std::string path, storePath;
    if (!FullPath(key, nullptr, path, storePath) || IsRoot(key))
        return ERROR_INVALID_HANDLE;
    return qvpn::RegistryStore(storePath).Update([&](qvpn::RegistryData& store, bool& write) {
        auto keyIt = store.keys.find(path);
        // A missing key or value gives ERROR_FILE_NOT_FOUND, and nothing is written.
        if (keyIt == store.keys.end() || !keyIt->second.erase(name ? name : ""))
            return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        write = true;
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LONG RegCloseKey(HKEY key) {
    // Closing the root handle does nothing.
    if (IsRoot(key))
        return ERROR_SUCCESS;
    OpenKey* open = KeyOf(key);
    if (!open)
        return ERROR_INVALID_HANDLE;
    open->magic = 0;
    delete open;
    return ERROR_SUCCESS;
}
