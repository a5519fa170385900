#include "platform/services/FileKeyStore.h"
#include "platform/services/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvpn {

std::string FileKeyStore::DefaultPath() {
    return UserFolder("XDG_DATA_HOME", ".local/share") + "/quorilan-vpn/protection.key";
}

SecretKeyStore::Result FileKeyStore::Load(std::string& key) {
    int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? Result::Missing : Result::Unavailable;
    struct stat st;
    // A key others could read is no longer the user's own secret.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077)) {
        close(fd);
        return Result::Unavailable;
    }
    char buffer[256];
    ssize_t n;
    do
        n = read(fd, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n <= 0)
        return Result::Unavailable;
    key.assign(buffer, static_cast<size_t>(n));
    return Result::Found;
}

bool FileKeyStore::Save(const std::string& key) {
    size_t slash = m_path.find_last_of('/');
    std::string dir = slash == std::string::npos ? std::string(".") : m_path.substr(0, slash);
    if (!MakePrivateDirs(dir))
        return false;
    std::string temp = m_path + ".tmp-" + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    // A key made by another process meanwhile wins: link() does not replace it.
    ok = ok && link(temp.c_str(), m_path.c_str()) == 0;
    unlink(temp.c_str());
    return ok;
}

} // namespace qvpn
