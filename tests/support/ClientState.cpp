/*
 * Lets tests read and write the client's stored state directly. Base64 goes through the client's
 * own coder, and registry values go through CRegistryEx. The connection count reads the simulated
 * dial-up table.
 */
#include "tests/support/ClientState.h"

#include "client/settings/Base64Coder.h"
#include "client/settings/RegistryEx.h"
#include "platform/services/RasConnectionTable.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <time.h>
#include <vector>

namespace qvpn::test {

std::string Base64(const std::string& bytes) {
    Base64Coder coder;
    coder.EncodeBytes(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
    return coder.TextData();
}

std::string FromBase64(const std::string& text) {
    Base64Coder coder;
    coder.DecodeBytes(text.data(), static_cast<int>(text.size()));
    // The decoded length is three bytes per four characters, minus the '=' padding. An 8-character
    // text ending in "==" gives 6 − 2 = 4 bytes. min keeps the result at zero for short texts.
    size_t pads = 0;
    while (pads < text.size() && text[text.size() - 1 - pads] == '=')
        ++pads;
    size_t whole = 3 * (text.size() / 4);
    size_t length = whole - std::min(pads, whole);
    return std::string(coder.PlainData(), length);
}

void StoreDword(const char* name, DWORD value) {
    CRegistryEx registry;
    // A failed gtest ASSERT in a void helper fails the test but returns only from this helper.
    ASSERT_TRUE(registry.Create());
    ASSERT_TRUE(registry.WriteDword(name, value));
}

void StoreString(const char* name, const std::string& value) {
    CRegistryEx registry;
    ASSERT_TRUE(registry.Create());
    ASSERT_TRUE(registry.WriteString(name, value.c_str()));
}

std::optional<DWORD> StoredDword(const char* name) {
    CRegistryEx registry;
    DWORD value = 0;
    // nullopt when the key cannot be opened or the value is absent.
    if (!registry.Open() || !registry.ReadDword(name, &value))
        return std::nullopt;
    return value;
}

std::optional<std::string> StoredString(const char* name) {
    CRegistryEx registry;
    CString value;
    if (!registry.Open() || !registry.ReadString(name, value))
        return std::nullopt;
    return value.Str();
}

std::pair<size_t, size_t> SimulatedConnections() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t ms = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    size_t all = 0, up = 0;
    // Update gets the current monotonic time in milliseconds. The callback only counts the
    // records: it changes neither them nor the second argument, and returns false.
    RasConnectionTable(RasConnectionTable::DefaultPath())
        .Update(ms, [&](std::vector<RasConnectionRecord>& records, uint64_t&) {
            all = records.size();
            for (const RasConnectionRecord& r : records)
                up += r.Up() ? 1 : 0;
            return false;
        });
    return {all, up};
}

} // namespace qvpn::test
