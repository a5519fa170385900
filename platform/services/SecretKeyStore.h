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

// The key in a file of its own, mode 0600, in a 0700 folder.
class FileKeyStore : public SecretKeyStore {
public:
    // $XDG_DATA_HOME/quorilan-vpn/protection.key
    static std::string DefaultPath();

    explicit FileKeyStore(std::string path) : m_path(std::move(path)) {}
    Result Load(std::string& key) override;
    bool Save(const std::string& key) override;

private:
    std::string m_path;
};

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
