// The registry store's file reader on any bytes: what it accepts, it writes back the same way.
#include "platform/services/RegistryStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvpn::RegistryData parsed;
    if (!qvpn::RegistryStore::Parse(std::string_view(reinterpret_cast<const char*>(data), size), parsed))
        return 0;
    std::string text = qvpn::RegistryStore::Serialize(parsed);
    qvpn::RegistryData again;
    if (!qvpn::RegistryStore::Parse(text, again) || qvpn::RegistryStore::Serialize(again) != text)
        abort();
    return 0;
}
