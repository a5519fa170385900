#pragma once
// Where the per-user data-protection key is kept: the desktop's Secret Service, or a 0600 file.

#include <string>

namespace qvpn {

class SecretKeyStore {
public:
    enum class Result { Found, Missing, Unavailable };

    virtual ~SecretKeyStore() = default;
    // The stored key: Found (key set), Missing (the store works but holds none), or Unavailable.
    virtual Result Load(std::string& key) = 0;
    // Keeps `key`; false when the store cannot.
    virtual bool Save(const std::string& key) = 0;
};

} // namespace qvpn
