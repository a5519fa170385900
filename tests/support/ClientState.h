#pragma once
// What the client keeps for the current user, read and written past its windows: the values of its
// registry key, the Base64 form they are stored in, and the simulated dial-up service's connections.

#include "platform/base/String.h"

#include <optional>
#include <string>
#include <utility>

namespace qvpn::test {

// The Base64 text of bytes, and the bytes of a Base64 text (the client's own coder).
std::string Base64(const std::string& bytes);
std::string FromBase64(const std::string& text);

// The client's key.
void StoreDword(const char* name, DWORD value);
void StoreString(const char* name, const std::string& value);
std::optional<DWORD> StoredDword(const char* name);
std::optional<std::string> StoredString(const char* name);

// The connections the simulated service holds: all of them, and those that are up.
std::pair<size_t, size_t> SimulatedConnections();

} // namespace qvpn::test
