/*
 * Walks the seed folder recursively through open descriptors and copies it into the user's folder.
 * SeedFolder lists a folder in name order, clears leftover temporary files in the target, copies
 * regular files with FileCopier, descends into subfolders through OpenSubfolder, and fsyncs each
 * target folder once its entries are done. Seed runs the walk from the top and, in Refresh mode,
 * copies the version stamp only afterwards and fsyncs the user folder. A failure stops the walk,
 * with the first reason kept in the LaunchError.
 */
#include "launcher/FolderSeeder.h"

#include "launcher/FileCopier.h"
#include "launcher/VersionStamp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qvpn::launcher {
namespace {

// Deeper than any package goes; a seed nested further is broken, not something to follow.
constexpr int kMaxDepth = 16;

// A folder entry's name with its own type and permission bits, read without following links.
struct Entry {
    std::string name;
    mode_t mode;
};

// Lists every entry but "." and "..", sorted by name so copies happen in a fixed order. Entries
// that vanish before fstatat are dropped silently. Returns false when the folder cannot be opened
// or a read fails.
bool ListFolder(int folder, std::vector<Entry>* entries) {
    // Reopens "." so closedir does not close the caller's `folder` descriptor.
    int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        // Only readdir's own errno tells a failed read from the end of the folder.
        errno = 0;
        dirent* item = readdir(dir);
        if (!item) {
            ok = errno == 0;
            break;
        }
        if (!strcmp(item->d_name, ".") || !strcmp(item->d_name, ".."))
            continue;
        struct stat st;
        // AT_SYMLINK_NOFOLLOW makes a link report as a link, so the caller never takes it for the
        // file or folder it points to.
        if (fstatat(folder, item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            entries->push_back({item->d_name, st.st_mode});
    }
    closedir(dir);
    std::sort(entries->begin(), entries->end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return ok;
}

bool Missing(int folder, const std::string& name) {
    struct stat st;
    // Only ENOENT counts as missing; any other stat error counts as present, so FillMissing leaves
    // that entry alone.
    return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

} // namespace

FolderSeeder::FolderSeeder(int seed, std::string seedPath, int user, std::string userPath)
    : m_seed(seed), m_seedPath(std::move(seedPath)), m_user(user), m_userPath(std::move(userPath)) {}

bool FolderSeeder::Seed(Mode mode, LaunchError* error) {
    // Depth 0 marks the top folder, the only level where the stamp is skipped.
    if (!SeedFolder(m_seed, m_user, m_seedPath, m_userPath, 0, mode, error))
        return false;
    if (mode == FillMissing)
        return true;
    // The stamp goes last: a folder without it is redone at the next start, whatever a crash left.
    if (!FileCopier::Copy(m_seed, m_user, VersionStamp::kFileName, m_userPath, error))
        return false;
    if (fsync(m_user) != 0)
        return error->FailErrno(kExitUserFolder, "cannot write " + m_userPath, errno);
    return true;
}

bool FolderSeeder::OpenSubfolder(int to, const std::string& name, const std::string& shown, mode_t seedMode,
                                 int* fd, LaunchError* error) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // The folder keeps the seed's read and search bits, loses group and other write, and always
    // gets user rwx: seed mode 0775 gives 0755, and 0500 gives 0700.
    const mode_t mode = (seedMode & 0755) | 0700;
    // EEXIST is accepted so an existing folder is reused; a file or link at the name is sorted out
    // by the open below.
    if (mkdirat(to, name.c_str(), mode) != 0 && errno != EEXIST)
        return error->FailErrno(kExitUserFolder, "cannot create the folder " + shown, errno);
    *fd = openat(to, name.c_str(), flags);
    // With O_NOFOLLOW, a link at the name gives ELOOP and a plain file gives ENOTDIR.
    if (*fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        // A link where the folder belongs is replaced by the folder; a file there is the user's to move.
        struct stat st;
        // Only a link is removed and replaced by a new folder; any other entry fails with a
        // message.
        if (fstatat(to, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
            unlinkat(to, name.c_str(), 0) == 0 && mkdirat(to, name.c_str(), mode) == 0)
            *fd = openat(to, name.c_str(), flags);
        else
            return error->Fail(kExitUserFolder,
                               "a file stands where the folder " + shown + " belongs; move it away");
    }
    if (*fd < 0)
        return error->FailErrno(kExitUserFolder, "cannot open the folder " + shown, errno);
    return true;
}

bool FolderSeeder::SeedFolder(int from, int to, const std::string& fromPath, const std::string& toPath,
                              int depth, Mode mode, LaunchError* error) {
    std::vector<Entry> entries;
    if (!ListFolder(from, &entries))
        return error->FailErrno(kExitNoSeed, "cannot read the folder " + fromPath, errno);
    // This runs before any copy into the folder, which the caller holds the seeding lock for.
    FileCopier::RemoveLeftovers(to);
    for (const Entry& entry : entries) {
        std::string source = fromPath + "/" + entry.name;
        std::string target = toPath + "/" + entry.name;
        // The stamp is skipped here so that Seed can write it after everything else.
        if (depth == 0 && entry.name == VersionStamp::kFileName)
            continue;
        if (S_ISREG(entry.mode)) {
            if (mode == FillMissing && !Missing(to, entry.name))
                continue;
            if (!FileCopier::Copy(from, to, entry.name, toPath, error))
                return false;
        } else if (S_ISDIR(entry.mode)) {
            // The top folder is depth 0, so a subfolder found at depth 15 would become depth 16
            // and is refused; the seed may nest 15 levels below its top.
            if (depth + 1 >= kMaxDepth)
                return error->Fail(kExitNoSeed, "the package's folders nest too deep at " + source);
            int sub = openat(from, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                return error->FailErrno(kExitNoSeed, "cannot open the folder " + source, errno);
            int subTo = -1;
            // The && keeps SeedFolder from running when the target subfolder could not be made or
            // opened.
            bool ok = OpenSubfolder(to, entry.name, target, entry.mode, &subTo, error) &&
                      SeedFolder(sub, subTo, source, target, depth + 1, mode, error);
            close(sub);
            // The target subfolder is fsynced only on success, so its new entries are durable
            // before its parent is flushed.
            if (subTo >= 0) {
                if (ok && fsync(subTo) != 0)
                    ok = error->FailErrno(kExitUserFolder, "cannot write " + target, errno);
                close(subTo);
            }
            if (!ok)
                return false;
        } else if (mode == Refresh) {
            // A link could lead anywhere, and a pipe or device is no program file: the package
            // never ships one, so it is left out rather than followed.
            fprintf(stderr, "quorilan-vpn: skipping %s: not a regular file or folder\n", source.c_str());
        }
    }
    // Flushed after all entries, so the renames into this folder survive a power loss.
    if (fsync(to) != 0)
        return error->FailErrno(kExitUserFolder, "cannot write " + toPath, errno);
    return true;
}

} // namespace qvpn::launcher
