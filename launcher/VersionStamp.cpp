/*
 * Reads the package-version file from an already open folder descriptor, refusing links and
 * anything but a regular file, capping the text at 64 bytes and handing it to
 * PackageVersion::Parse.
 */
#include "launcher/VersionStamp.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qvpn::launcher {

VersionStamp::State VersionStamp::Read(int folder, PackageVersion* version) {
    int fd = openat(folder, kFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A link in the name's place fails with ELOOP under O_NOFOLLOW and counts as Missing, like no
    // file at all.
    if (fd < 0)
        return errno == ENOENT || errno == ELOOP ? Missing : Damaged;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Missing;
    }
    // A version is a few bytes; anything longer is not one, whatever it holds.
    char buffer[64];
    std::string text;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The cap covers all reads together: 60 bytes and then 5 more make 65, which is Damaged.
        if (n < 0 || text.size() + static_cast<size_t>(n) > sizeof buffer) {
            close(fd);
            return Damaged;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return PackageVersion::Parse(text, version) ? Valid : Damaged;
}

} // namespace qvpn::launcher
