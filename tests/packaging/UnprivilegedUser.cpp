/*
 * Runs commands as the account nobody:nogroup, with a fresh home inside a private temporary
 * folder. Create must succeed first, since Command uses the ids and paths it sets. Command wraps a
 * command line in setpriv and env -i, so it runs under those ids with no supplementary groups and
 * only the listed environment. The destructor removes the temporary folder unless
 * QVPN_KEEP_TEST_FILES is set.
 */
#include "tests/packaging/UnprivilegedUser.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvpn::test {

UnprivilegedUser::~UnprivilegedUser() {
    // m_root stays empty until mkdtemp succeeds, so a failed or skipped Create removes nothing.
    if (!m_root.empty() && !getenv("QVPN_KEEP_TEST_FILES")) {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
}

bool UnprivilegedUser::Create() {
    const passwd* user = getpwnam("nobody");
    const group* group = getgrnam("nogroup");
    if (!user || !group) {
        m_error = "no account nobody:nogroup on this machine";
        return false;
    }
    m_uid = user->pw_uid;
    m_gid = group->gr_gid;
    // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable array.
    char pattern[] = "/tmp/qvpn-user-XXXXXX";
    if (!mkdtemp(pattern)) {
        m_error = std::string("mkdtemp: ") + strerror(errno);
        return false;
    }
    m_root = pattern;
    // The folders are made parents first, because mkdir makes no parents; the chain stops at the
    // first folder that fails, and MakeFolder records its path and errno.
    m_home = m_root + "/home";
    // The root stays ours; the user may only pass through it to its own folders.
    return chmod(m_root.c_str(), 0711) == 0 && MakeFolder(m_home) && MakeFolder(m_home + "/.local") &&
           MakeFolder(DataHome()) && MakeFolder(ConfigHome()) && MakeFolder(m_home + "/.cache") &&
           MakeFolder(RuntimeDir());
}

bool UnprivilegedUser::MakeFolder(const std::string& path) {
    // The folder is created 0700 as root and then handed over, so only the user can enter it; a
    // folder that already exists fails the mkdir.
    if (mkdir(path.c_str(), 0700) != 0 || chown(path.c_str(), m_uid, m_gid) != 0) {
        m_error = path + ": " + strerror(errno);
        return false;
    }
    return true;
}

std::vector<std::string>
UnprivilegedUser::Command(const std::vector<std::string>& command,
                          const std::vector<std::pair<std::string, std::string>>& env) const {
    // setpriv sets both the real and the effective ids and drops root's supplementary groups; env
    // -i starts from an empty environment, so nothing of the caller's leaks in, and the XDG paths
    // point into the new home.
    std::vector<std::string> argv = {"setpriv",
                                     "--reuid=" + std::to_string(m_uid),
                                     "--regid=" + std::to_string(m_gid),
                                     "--clear-groups",
                                     "--",
                                     "env",
                                     "-i",
                                     "HOME=" + m_home,
                                     "XDG_CONFIG_HOME=" + ConfigHome(),
                                     "XDG_DATA_HOME=" + DataHome(),
                                     "XDG_CACHE_HOME=" + m_home + "/.cache",
                                     "XDG_RUNTIME_DIR=" + RuntimeDir(),
                                     "PATH=/usr/local/bin:/usr/bin:/bin",
                                     "LANG=C.UTF-8"};
    // The caller's variables follow the defaults, so a name given twice ends up with the caller's
    // value.
    for (const auto& [name, value] : env)
        argv.push_back(name + "=" + value);
    // The command comes last; env finds a bare program name through the PATH set above.
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

} // namespace qvpn::test
