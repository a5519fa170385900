/*
 * Copies a file by writing the seed's bytes into a freshly created temporary file beside the
 * target, then setting its mode and modification time, flushing and closing it, and renaming it
 * over the target. Copy drives these steps, while CreateTemporary and CopyBytes do the naming and
 * the byte loop. Any failure records its reason in the LaunchError and unlinks the temporary file.
 * Every temporary name shares one prefix, so RemoveLeftovers can find and delete those an
 * interrupted copy left behind.
 */
#include "launcher/FileCopier.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#include <vector>

namespace qvpn::launcher {
namespace {

// Every temporary name starts with this, and IsTemporaryName and RemoveLeftovers match on it
// alone.
constexpr std::string_view kTemporaryPrefix = ".qvpn-seed-";

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    // Closes now, reporting the error a late write-back may bring.
    int Close() {
        int rc = close(m_fd);
        // Marks the descriptor gone so the destructor does not close it a second time.
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

// Loops because write may take fewer bytes than asked. An EINTR retries, and any other error
// returns false with errno left for the caller.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Folds the out-of-space errors into one message the user can act on; any other code gets its
// strerror text.
std::string Describe(int err) {
    if (err == ENOSPC || err == EDQUOT || err == EFBIG)
        return "the disk (or your quota) is full";
    return std::strerror(err);
}

} // namespace

bool FileCopier::IsTemporaryName(std::string_view name) {
    // substr clamps to the name's length, so a name shorter than the prefix compares unequal
    // instead of throwing.
    return name.substr(0, kTemporaryPrefix.size()) == kTemporaryPrefix;
}

void FileCopier::RemoveLeftovers(int folder) {
    // Reopens "." to get a separate descriptor, since closedir closes the one fdopendir takes
    // while `folder` must stay open for the caller.
    int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    std::vector<std::string> names;
    // Names are gathered first and unlinked only after closedir, so the folder does not change
    // while readdir walks it.
    while (dirent* entry = readdir(dir))
        if (IsTemporaryName(entry->d_name))
            names.emplace_back(entry->d_name);
    closedir(dir);
    for (const std::string& name : names)
        unlinkat(folder, name.c_str(), 0);
}

int FileCopier::CreateTemporary(int folder, std::string* name) {
    // O_EXCL with O_NOFOLLOW means an existing file or a planted link at the name is never opened;
    // a clash just moves on to a new random name.
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[8];
        if (getrandom(random, sizeof random, 0) != sizeof random)
            return -1;
        std::string candidate(kTemporaryPrefix);
        for (unsigned char byte : random) {
            // Each random byte becomes two lowercase hex digits, high half first, so the name is
            // the prefix plus 16 characters; the byte 0xA3 adds "a3".
            candidate += "0123456789abcdef"[byte >> 4];
            candidate += "0123456789abcdef"[byte & 15];
        }
        int fd =
            openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Any result but a clash ends the loop: success returns the descriptor, and another error
        // returns -1 with errno set.
        if (fd >= 0 || errno != EEXIST) {
            *name = candidate;
            return fd;
        }
    }
    // After sixteen clashes errno is set to EEXIST, so the caller's message still names a reason.
    errno = EEXIST;
    return -1;
}

bool FileCopier::CopyBytes(int in, int out, const std::string& shownTarget, LaunchError* error) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = read(in, buffer.data(), buffer.size());
        // A read of zero bytes is the end of the file and the only way out with success.
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return error->FailErrno(kExitNoSeed, "cannot read the package's copy of " + shownTarget, errno);
        }
        if (!WriteAll(out, buffer.data(), static_cast<size_t>(n))) {
            // errno is saved before the message is built, since the string operations may change
            // it.
            int err = errno;
            return error->Fail(kExitUserFolder, "cannot write " + shownTarget + ": " + Describe(err));
        }
    }
}

bool FileCopier::Copy(int from, int to, const std::string& name, const std::string& shownTo,
                      LaunchError* error) {
    std::string shown = shownTo + "/" + name;
    // No following a link, and no stalling on a pipe someone put in place of a file.
    Fd in(openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat seed;
    // fstat works on the opened descriptor, so the type check below describes the file actually
    // opened, not whatever the name leads to later.
    if (in.Get() < 0 || fstat(in.Get(), &seed) != 0)
        return error->FailErrno(kExitNoSeed, "cannot open the package's copy of " + shown, errno);
    // With O_NONBLOCK, opening a pipe succeeds at once, so it is refused here before any read
    // could stall.
    if (!S_ISREG(seed.st_mode))
        return error->Fail(kExitNoSeed, "the package's copy of " + shown + " is not a regular file");

    std::string temporary;
    Fd out(CreateTemporary(to, &temporary));
    if (out.Get() < 0) {
        int err = errno;
        return error->Fail(kExitUserFolder, "cannot create a file in " + shownTo + ": " + Describe(err));
    }
    bool ok = CopyBytes(in.Get(), out.Get(), shown, error);
    if (ok && fchmod(out.Get(), CopyMode(seed.st_mode)) != 0)
        ok = error->FailErrno(kExitUserFolder, "cannot set the permissions of " + shown, errno);
    // The access time is set to now through UTIME_NOW, and the modification time is taken from the
    // seed.
    const timespec times[2] = {{0, UTIME_NOW}, seed.st_mtim};
    if (ok && futimens(out.Get(), times) != 0)
        ok = error->FailErrno(kExitUserFolder, "cannot set the time of " + shown, errno);
    // Flushed before the rename, so that after a power loss the name holds either file whole.
    if (ok && fsync(out.Get()) != 0) {
        int err = errno;
        ok = error->Fail(kExitUserFolder, "cannot write " + shown + ": " + Describe(err));
    }
    // Close runs even after a failure so the descriptor is not leaked, but its error counts only
    // when nothing failed before.
    if (out.Close() != 0 && ok) {
        int err = errno;
        ok = error->Fail(kExitUserFolder, "cannot write " + shown + ": " + Describe(err));
    }
    // A rename replaces a link at the target instead of writing through it.
    if (ok && renameat(to, temporary.c_str(), to, name.c_str()) != 0) {
        // These errors mean a directory occupies the target name, which rename cannot replace with
        // a file.
        if (errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST)
            ok = error->Fail(kExitUserFolder, "a folder stands where " + shown + " belongs; move it away");
        else
            ok = error->FailErrno(kExitUserFolder, "cannot put " + shown + " in place", errno);
    }
    // On any failure the temporary file is removed and the target is left as it was, since the
    // rename is the only step that touches it.
    if (!ok)
        unlinkat(to, temporary.c_str(), 0);
    return ok;
}

} // namespace qvpn::launcher
