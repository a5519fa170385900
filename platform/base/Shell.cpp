/*
 * Starts programs the way the platform's shell calls do. Start resolves the file by its path, or
 * through PATH for a bare name. It runs a regular executable directly, with the parameters split
 * into words, and hands any other file to xdg-open. SpawnDetached forks twice so the program runs
 * in its own session, is never our child, and reports exec failures back through a pipe. Each
 * failure becomes both a Win32 last-error code and an SE_ERR_* value, and ShellExecuteExA can also
 * return a ProcessObject that polls for the program's end.
 */
#include "platform/base/Shell.h"

#include "platform/base/FileSystem.h"
#include "platform/base/Handle.h"
#include "platform/base/LastError.h"
#include "platform/base/Path.h"
#include "platform/base/Time.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A started process; the wait polls it, since it is detached and not our child.
class ProcessObject : public qvpn::KernelObject {
public:
    explicit ProcessObject(pid_t pid) : m_pid(pid) {}
    // kill with signal 0 sends nothing and only asks whether the pid exists. Only ESRCH counts as
    // ended, so EPERM still means the process is alive.
    DWORD Wait(DWORD milliseconds) override {
        DWORD waited = 0;
        for (;;) {
            if (kill(m_pid, 0) != 0 && errno == ESRCH)
                return WAIT_OBJECT_0;
            // Time is counted in whole 10 ms steps. A 25 ms wait that times out checks at 0, 10,
            // 20 and 30 ms and sleeps three times; a wait of 0 checks once.
            if (milliseconds != INFINITE && waited >= milliseconds)
                return WAIT_TIMEOUT;
            Sleep(10);
            waited += 10;
        }
    }

private:
    pid_t m_pid;
};

// Command-line words: blanks separate, double quotes group, no shell is involved.
std::vector<std::string> SplitParameters(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool any = false;
    for (char c : text) {
        // A quote toggles grouping and marks a word even when it is empty. So `a "b c" ""` gives
        // a, b c and an empty word, and a"b c"d gives ab cd. There is no escape for a literal
        // quote.
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        words.push_back(word);
    return words;
}

std::string FindInPath(const std::string& name) {
    const char* path = getenv("PATH");
    // Without PATH, only /usr/bin and /bin are searched.
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The `<=` lets the entry after the last ':' be tried too. The first executable match in PATH
    // order wins.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// Starts argv[0] detached (own session, stdin from /dev/null) in `folder`; the grandchild's pid, or -1
// with errno set to why exec failed.
// With `execFd`, the program started is the file open there, not the one argv[0] names now.
pid_t SpawnDetached(const std::vector<std::string>& args, const std::string& folder, int execFd = -1) {
    // A script is read again by its interpreter through /proc/self/fd, so its descriptor must
    // outlive the exec; a program's need not, and is not handed on.
    bool script = false;
    if (execFd >= 0) {
        char head[2] = {};
        // Only the first two bytes are read, and pread leaves the descriptor's offset untouched.
        script = pread(execFd, head, sizeof head, 0) == 2 && head[0] == '#' && head[1] == '!';
    }
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int report[2];
    // Because of O_CLOEXEC, a successful exec closes the grandchild's write end, and that is how
    // the parent learns the exec worked.
    if (pipe2(report, O_CLOEXEC) != 0)
        return -1;
    pid_t child = fork();
    if (child < 0) {
        int err = errno;
        close(report[0]);
        close(report[1]);
        errno = err;
        return -1;
    }
    // The child becomes a session leader and forks again, then exits at once. The grandchild is
    // therefore reparented away from us and never becomes our zombie.
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        setsid();
        pid_t grandchild = fork();
        if (grandchild != 0) {
            // The child reports the grandchild's pid. If the second fork failed, it exits without
            // writing, and the parent sees a short read.
            if (grandchild > 0)
                (void)!write(report[1], &grandchild, sizeof grandchild);
            _exit(grandchild < 0 ? 1 : 0);
        }
        // The signal mask inherited from the caller is cleared, so the program starts with no
        // blocked signals.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Standard input comes from /dev/null; standard output and standard error are inherited.
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) {
            dup2(devnull, 0);
            if (devnull != 0)
                close(devnull);
        }
        // err records why the program did not start: a failed chdir skips the exec. After a
        // successful exec none of the code below runs, and nothing is written.
        int err = 0;
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            err = errno;
        if (err == 0 && execFd >= 0) {
            // F_DUPFD with a minimum of 3 gives a copy without close-on-exec that also stays clear
            // of the standard descriptors.
            int fd = script ? fcntl(execFd, F_DUPFD, 3) : execFd;
            fexecve(fd, argv.data(), environ);
            err = errno;
        } else if (err == 0) {
            execve(argv[0], argv.data(), environ);
            err = errno;
        }
        (void)!write(report[1], &err, sizeof err);
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    // The child is reaped here, retrying when a signal interrupts the wait. By then the child has
    // either written the grandchild's pid or exited without it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t grandchild = -1;
    int err = 0;
    ssize_t n = read(report[0], &grandchild, sizeof grandchild);
    if (n == static_cast<ssize_t>(sizeof grandchild)) {
        // This read blocks until the grandchild's exec closes the pipe (read returns 0, meaning
        // success) or the grandchild writes an errno. A nonzero errno becomes the result.
        if (read(report[0], &err, sizeof err) == static_cast<ssize_t>(sizeof err) && err != 0) {
            close(report[0]);
            errno = err;
            return -1;
        }
    } else {
        // No pid means the second fork failed, and ECHILD is returned to stand for that.
        close(report[0]);
        errno = ECHILD;
        return -1;
    }
    close(report[0]);
    return grandchild;
}

struct StartResult {
    DWORD error = ERROR_SUCCESS;
    // 33 is the success value, because ShellExecuteA results above 32 mean success.
    int seCode = 33;
    pid_t pid = -1;
};

StartResult Start(LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory) {
    StartResult result;
    auto fail = [&](DWORD error, int seCode) {
        result.error = error;
        result.seCode = seCode;
        return result;
    };
    if (!file || !*file)
        return fail(ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
    // Only "open", or no verb at all, is supported. Any other verb is reported as having no
    // association.
    if (verb && *verb && strcmp(verb, "open") != 0)
        return fail(ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC);

    std::string native = qvpn::NativePath(file);
    std::string folder = (directory && *directory) ? qvpn::NativePath(directory) : std::string();
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        int err = errno;
        // Only a bare name is searched in PATH; a missing path that contains '/' fails at once.
        // PathErrorCode then decides whether the folder or the file was missing.
        std::string found = native.find('/') == std::string::npos ? FindInPath(native) : std::string();
        if (found.empty()) {
            bool noFolder = qvpn::PathErrorCode(err, native) == ERROR_PATH_NOT_FOUND;
            return noFolder ? fail(ERROR_PATH_NOT_FOUND, SE_ERR_PNF) : fail(ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
        }
        native = found;
        // The stat result is not checked here because FindInPath already found an executable file
        // at this path.
        stat(native.c_str(), &st);
    }
    // A relative program path names a file from our folder, not from the new working folder.
    if (native[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            native = std::string(cwd) + "/" + native;
    }

    std::vector<std::string> args;
    // A regular file we may execute runs directly. Anything else, such as a folder or a file
    // without execute permission, goes to xdg-open with only the path, and the parameters are
    // dropped.
    if (S_ISREG(st.st_mode) && access(native.c_str(), X_OK) == 0) {
        args.push_back(native);
        for (std::string& word : SplitParameters(qvpn::NativePath(parameters)))
            args.push_back(word);
    } else {
        std::string opener = FindInPath("xdg-open");
        if (opener.empty())
            return fail(ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC);
        args = {opener, native};
    }
    pid_t pid = SpawnDetached(args, folder);
    if (pid < 0) {
        int err = errno;
        switch (err) {
        case ENOENT:
            // ENOENT is blamed on the working folder whenever one was given. Without a folder, it
            // means the program itself was not found.
            return fail(folder.empty() ? ERROR_FILE_NOT_FOUND : ERROR_DIRECTORY,
                        folder.empty() ? SE_ERR_FNF : SE_ERR_PNF);
        case ENOTDIR:
            return fail(ERROR_DIRECTORY, SE_ERR_PNF);
        case EACCES:
        case EPERM:
            return fail(ERROR_ACCESS_DENIED, SE_ERR_ACCESSDENIED);
        case ENOEXEC:
            return fail(ERROR_BAD_EXE_FORMAT, SE_ERR_BADFORMAT);
        case ENOMEM:
            return fail(ERROR_NOT_ENOUGH_MEMORY, SE_ERR_OOM);
        default:
            // Any other errno is mapped through the general table, with SE_ERR_ACCESSDENIED as the
            // shell code.
            return fail(Win32ErrorFromErrno(err), SE_ERR_ACCESSDENIED);
        }
    }
    result.pid = pid;
    return result;
}

} // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int) {
    StartResult r = Start(verb, file, parameters, directory);
    SetLastError(r.error);
    // The code is returned as a pointer-sized value rather than a real instance: 33 on success,
    // and 2 to 31 on failure.
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(r.seCode));
}

HINSTANCE qvpn::ShellExecuteHandle(int fd, LPCSTR path) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(SE_ERR_FNF));
    }
    // A file that is no program goes to its associated program, which can only take a name.
    if ((st.st_mode & 0111) == 0)
        return ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWDEFAULT);
    std::string native = qvpn::NativePath(path);
    // argv[0] is made absolute because the started program receives only this name and no working
    // folder is set here.
    if (native.empty() || native[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            native = std::string(cwd) + "/" + native;
    }
    StartResult r;
    // The program gets no parameters and no working folder: it receives only its own path and
    // starts in our folder.
    if (SpawnDetached({native}, std::string(), fd) < 0) {
        int err = errno;
        r.error = err == ENOEXEC                  ? ERROR_BAD_EXE_FORMAT
                  : err == EACCES || err == EPERM ? ERROR_ACCESS_DENIED
                                                  : Win32ErrorFromErrno(err);
        r.seCode = err == ENOEXEC ? SE_ERR_BADFORMAT : SE_ERR_ACCESSDENIED;
    }
    SetLastError(r.error);
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(r.seCode));
}

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info) {
    // 60 is the smallest structure size accepted; anything smaller is refused before any field is
    // written.
    if (!info || info->cbSize < 60) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // hProcess is cleared first, so every failure leaves it null.
    info->hProcess = nullptr;
    StartResult r = Start(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory);
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(r.seCode));
    SetLastError(r.error);
    if (r.error != ERROR_SUCCESS)
        return FALSE;
    // Each call allocates a new ProcessObject, and the handle is that object's address as a
    // KernelObject.
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS)
        info->hProcess = static_cast<qvpn::KernelObject*>(new ProcessObject(r.pid));
    return TRUE;
}
