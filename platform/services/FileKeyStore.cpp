#include "platform/services/FileKeyStore.h"
#include "platform/services/UserFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvpn {

std::string FileKeyStore::DefaultPath() {
    return UserFolder("XDG_DATA_HOME", ".local/share") + "/quorilan-vpn/protection.key";
}

namespace {

// Why a key file is not the user's own secret any more; empty when it is.
std::string Problem(const struct stat& st) {
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link";
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    if (st.st_uid != getuid())
        return "it belongs to another user";
    if (st.st_mode & 077) {
        char text[64];
        snprintf(text, sizeof text, "its mode %04o lets others at it",
                 static_cast<unsigned>(st.st_mode & 07777));
        return text;
    }
    return std::string();
}

} // namespace

SecretKeyStore::Result FileKeyStore::Load(std::string& key) {
    m_strRefusal.clear();
    // Without following a link, and without waiting on a FIFO put in its place.
    int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return Result::Missing;
        if (errno != ELOOP)
            return Result::Unavailable;
        m_strRefusal = "it is a symbolic link";
        return Result::Refused;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return Result::Unavailable;
    }
    m_strRefusal = Problem(st);
    if (!m_strRefusal.empty()) {
        close(fd);
        return Result::Refused;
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

bool FileKeyStore::Discard() {
    struct stat st;
    if (lstat(m_path.c_str(), &st) != 0)
        return errno == ENOENT;
    // A good key put there meanwhile by another process stays; Save then leaves it be.
    if (Problem(st).empty())
        return true;
    return unlink(m_path.c_str()) == 0 || errno == ENOENT;
}

std::string FileKeyStore::Refusal() const {
    return m_strRefusal.empty() ? std::string() : "the key file " + m_path + " is not used: " + m_strRefusal;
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
