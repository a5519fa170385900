#pragma once
// The per-user file that stands in for the registry: keys with typed values, the registry's names
// (compared without regard to ASCII case). The file is written atomically with mode 0600, and every
// change re-reads it under a lock, so two processes writing different values lose neither.

#include "platform/base/WinTypes.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace qvpn {

struct RegistryNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct RegistryValue {
    DWORD type = 0;
    std::string data;
};

using RegistryValues = std::map<std::string, RegistryValue, RegistryNameLess>;

// Every key (path below the root, "SOFTWARE\Quorilan VPN") with its values.
struct RegistryData {
    std::map<std::string, RegistryValues, RegistryNameLess> keys;
};

class RegistryStore {
public:
    // The store of the current user: $XDG_CONFIG_HOME/quorilan-vpn/registry.
    static std::string DefaultPath();

    explicit RegistryStore(std::string path) : m_path(std::move(path)) {}

    // The store's content; a missing file is an empty store. A damaged file is moved aside (with a
    // message on stderr) and the store starts empty. ERROR_SUCCESS or the failing call's code.
    LONG Load(RegistryData& data) const;
    // Runs `change` on the current content under the store's lock and, when it returns
    // ERROR_SUCCESS and `write` is set, writes the result atomically.
    LONG Update(const std::function<LONG(RegistryData&, bool& write)>& change) const;

    const std::string& Path() const { return m_path; }

    // The file format, both ways. Parse is false for anything that is not a whole store file.
    static bool Parse(std::string_view text, RegistryData& data);
    static std::string Serialize(const RegistryData& data);

private:
    LONG LoadLocked(RegistryData& data, bool locked) const;
    LONG Write(const RegistryData& data) const;
    std::string MoveAside() const;

    std::string m_path;
};

} // namespace qvpn
