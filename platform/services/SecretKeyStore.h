#pragma once
// Where the per-user data-protection key is kept: the desktop's Secret Service, or a 0600 file.

#include <string>

namespace qvpn {

class SecretKeyStore {
public:
    // Refused: there is a key, but kept where it is no longer the user's own secret.
    enum class Result { Found, Missing, Unavailable, Refused };

    virtual ~SecretKeyStore() = default;
    // The stored key: Found (key set), Missing (the store works but holds none), Unavailable or
    // Refused.
    virtual Result Load(std::string& key) = 0;
    // Keeps `key`; false when the store cannot.
    virtual bool Save(const std::string& key) = 0;
    // Removes a key that Load refused, so that Save can keep a fresh one; false when it cannot.
    virtual bool Discard() { return false; }
    // For the user: what the last Load refused, and why.
    virtual std::string Refusal() const { return std::string(); }
};

} // namespace qvpn
