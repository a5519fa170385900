#pragma once
// The data-protection key in the desktop's keyring.

#include "platform/services/SecretKeyStore.h"

#include <string>

namespace qvpn {

// The key as a secret of the user's keyring over the Secret Service (libsecret). A service that
// does not answer within the time-out counts as unavailable.
class SecretServiceKeyStore : public SecretKeyStore {
public:
    static const int kDefaultTimeoutMs = 3000;

    explicit SecretServiceKeyStore(int timeoutMs = kDefaultTimeoutMs) : m_nTimeoutMs(timeoutMs) {}
    Result Load(std::string& key) override;
    bool Save(const std::string& key) override;

private:
    int m_nTimeoutMs;
};

} // namespace qvpn
