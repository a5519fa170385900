#pragma once
// The data-protection key in a file: the store used when no Secret Service answers.

#include "platform/services/SecretKeyStore.h"

#include <string>
#include <utility>

namespace qvpn {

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

} // namespace qvpn
