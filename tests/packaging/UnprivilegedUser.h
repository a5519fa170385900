#pragma once
// The account "nobody" as a desktop user: a fresh home with its XDG folders, all owned by it, and the
// command line that runs a program as it (setpriv) with nothing of our environment but what is given.
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace qvpn::test {

class UnprivilegedUser {
public:
    UnprivilegedUser() = default;
    ~UnprivilegedUser();
    UnprivilegedUser(const UnprivilegedUser&) = delete;
    UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

    // Makes the folders; false, with the reason in Error(), when the account or a folder is missing.
    bool Create();
    const std::string& Home() const { return m_home; }
    std::string DataHome() const { return m_home + "/.local/share"; }
    std::string ConfigHome() const { return m_home + "/.config"; }
    std::string RuntimeDir() const { return m_root + "/run"; }
    uid_t Uid() const { return m_uid; }
    // argv running `command` as the user, with its home and XDG folders, PATH, and `env` only.
    std::vector<std::string> Command(const std::vector<std::string>& command,
                                     const std::vector<std::pair<std::string, std::string>>& env) const;
    const std::string& Error() const { return m_error; }

private:
    bool MakeFolder(const std::string& path);

    std::string m_root;
    std::string m_home;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    std::string m_error;
};

} // namespace qvpn::test
