#pragma once
// Per-user data protection (what CryptProtectData/CryptUnprotectData are on Windows): AES-256-GCM
// under a random key of the user's own. A blob is "QVDP", version 1, a 12-byte nonce, the cipher
// text and a 16-byte tag; a blob made under another key, cut short or altered is refused.

#include "platform/services/SecretKeyStore.h"

#include <string>

namespace qvpn {

class DataProtection {
public:
    // The key lives in `primary` when it answers, otherwise in `fallback`.
    DataProtection(SecretKeyStore& primary, SecretKeyStore& fallback)
        : m_primary(primary), m_fallback(fallback) {}

    // Bytes in, blob out; false when no key could be had or kept.
    bool Protect(const std::string& plain, std::string& blob);
    // Blob in, bytes out; false when the blob is not one protected under this user's key.
    bool Unprotect(const std::string& blob, std::string& plain);

    // The cipher itself, under a given 32-byte key.
    static bool Seal(const std::string& key, const std::string& plain, std::string& blob);
    static bool Open(const std::string& key, const std::string& blob, std::string& plain);

private:
    // The store's key; made and kept there when `create` and it holds none, or held one it refused.
    bool KeyFrom(SecretKeyStore& store, std::string& key, bool create);

    SecretKeyStore& m_primary;
    SecretKeyStore& m_fallback;
};

// Protect and unprotect for the current user: the desktop's Secret Service, else the key file.
bool ProtectUserData(const std::string& plain, std::string& blob);
bool UnprotectUserData(const std::string& blob, std::string& plain);

} // namespace qvpn
