#include "launcher/Launcher.h"

#include "launcher/FolderSeeder.h"
#include "launcher/LaunchPaths.h"
#include "launcher/SeedLock.h"
#include "launcher/VersionStamp.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qvpn::launcher {
namespace {

// Makes `path` and the folders above it that are missing, each private to the user (0700), as the
// base directory rules ask for folders made on the user's behalf.
bool MakeFolders(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

int Launcher::OpenSeed(const std::string& path, LaunchError* error) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error->FailErrno(kExitNoSeed,
                         "no program folder of the package at " + path + " (is it installed whole?)", errno);
        return -1;
    }
    PackageVersion version;
    switch (VersionStamp::Read(fd, &version)) {
    case VersionStamp::Valid:
        return fd;
    case VersionStamp::Missing:
        error->Fail(kExitNoSeed, "the program folder " + path + " has no " + VersionStamp::kFileName +
                                     " file; refusing to copy a folder of unknown version");
        break;
    case VersionStamp::Damaged:
        error->Fail(kExitNoSeed, "the " + std::string(VersionStamp::kFileName) + " file of " + path +
                                     " does not hold a version; refusing to copy the folder");
        break;
    }
    close(fd);
    return -1;
}

int Launcher::OpenUserFolder(const std::string& path, LaunchError* error) {
    const std::string parent = path.substr(0, path.rfind('/'));
    if (!MakeFolders(parent)) {
        error->FailErrno(kExitUserFolder, "cannot create " + parent, errno);
        return -1;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error->FailErrno(kExitUserFolder, "cannot create " + path, errno);
        return -1;
    }
    // The folder itself may be a link the user made to another disk; what counts is that the
    // folder it leads to is the user's own, since we run programs from it.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        error->FailErrno(kExitUserFolder, "cannot open " + path, errno);
        if (fd >= 0)
            close(fd);
        return -1;
    }
    if (st.st_uid != geteuid()) {
        error->Fail(kExitUserFolder, path + " belongs to another user; refusing to run programs from it");
        close(fd);
        return -1;
    }
    // Nobody else may put programs there that we would start.
    if ((st.st_mode & 022) && fchmod(fd, st.st_mode & 07755) != 0) {
        error->FailErrno(kExitUserFolder, "cannot make " + path + " private", errno);
        close(fd);
        return -1;
    }
    return fd;
}

bool Launcher::Prepare(int seed, const std::string& seedPath, int user, const std::string& userPath,
                       LaunchError* error) {
    SeedLock lock;
    if (!lock.Acquire(user, userPath, kLockTimeoutSeconds, error))
        return false;
    // Read under the lock: a launcher that ran meanwhile may have done the work already.
    PackageVersion seedVersion, userVersion;
    if (VersionStamp::Read(seed, &seedVersion) != VersionStamp::Valid)
        return error->Fail(kExitNoSeed, "the version of " + seedPath + " changed while starting; try again");
    bool current = VersionStamp::Read(user, &userVersion) == VersionStamp::Valid &&
                   seedVersion.Compare(userVersion) <= 0;
    FolderSeeder seeder(seed, seedPath, user, userPath);
    return seeder.Seed(current ? FolderSeeder::FillMissing : FolderSeeder::Refresh, error);
}

int Launcher::Start(int user, const std::string& userPath, int argc, char** argv, sighandler_t fileSizeSignal,
                    LaunchError* error) {
    if (fchdir(user) != 0) {
        error->FailErrno(kExitUserFolder, "cannot change into " + userPath, errno);
        return error->exitCode;
    }
    std::string program = userPath + "/" + LaunchPaths::kClientName;
    std::vector<char*> args;
    args.push_back(program.data());
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    // The client gets the disposition the launcher was started with, not the one it copied under.
    signal(SIGXFSZ, fileSizeSignal);
    execv((std::string("./") + LaunchPaths::kClientName).c_str(), args.data());
    int err = errno;
    error->FailErrno(err == ENOENT ? kExitNoProgram : kExitCannotRun, "cannot start " + program, err);
    return error->exitCode;
}

int Launcher::Run(int argc, char** argv, LaunchError* error) {
    // A file-size limit must end a copy with an error we report, not end the launcher mid-copy.
    sighandler_t fileSizeSignal = signal(SIGXFSZ, SIG_IGN);
    std::string self, dataHome;
    if (!LaunchPaths::OwnExecutable(&self, error) ||
        !LaunchPaths::DataHome(getenv("XDG_DATA_HOME"), getenv("HOME"), &dataHome, error))
        return error->exitCode;
    std::string seedPath = LaunchPaths::SeedFolderFor(self);
    std::string userPath = LaunchPaths::UserFolderIn(dataHome);
    int seed = OpenSeed(seedPath, error);
    if (seed < 0)
        return error->exitCode;
    int user = OpenUserFolder(userPath, error);
    bool ok = user >= 0 && Prepare(seed, seedPath, user, userPath, error);
    close(seed);
    if (!ok) {
        if (user >= 0)
            close(user);
        return error->exitCode;
    }
    int status = Start(user, userPath, argc, argv, fileSizeSignal, error);
    close(user);
    return status;
}

} // namespace qvpn::launcher
