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

// The key in a file of its own, mode 0600, in a 0700 folder.
class FileKeyStore : public SecretKeyStore {
public:
    // $XDG_DATA_HOME/quorilan-vpn/protection.key
    static std::string DefaultPath();

    explicit FileKeyStore(std::string path) : m_path(std::move(path)) {}
    // A file that is a link, not a regular file, another user's, or open to others is refused.
    Result Load(std::string& key) override;
    bool Save(const std::string& key) override;
    bool Discard() override;
    std::string Refusal() const override;

private:
    std::string m_path;
    std::string m_strRefusal; // why the last Load refused the file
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
