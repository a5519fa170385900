/*
 * Runs an external tool as a child process whose combined output goes to a temporary file, waits
 * up to a deadline, and returns that output with the exit code. Helpers split output into lines
 * and format a result for failure messages.
 */
#include "tests/packaging/Commands.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace qvpn::test {

CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env, int timeoutMs) {
    // mkstemp replaces the six X's in place, so `pattern` afterwards holds the created file's real
    // name.
    char pattern[] = "/tmp/qvpn-command-XXXXXX";
    int fd = mkstemp(pattern);
    CommandResult result;
    if (fd < 0) {
        result.output = "mkstemp failed";
        return result;
    }
    // Only the name is passed on, as the child's output path; the file is unlinked below on every
    // path once it has been read.
    close(fd);
    ChildOptions options;
    options.env = env;
    options.outputPath = pattern;
    ChildProcess child;
    if (!child.Start(argv, options)) {
        result.output = child.Error();
    } else if (!child.Wait(timeoutMs)) {
        // On timeout the output so far is kept and a note is appended, while exitCode stays -1.
        child.Kill();
        result.output = ReadFile(pattern) + "\n(" + argv[0] + " still ran after " +
                        std::to_string(timeoutMs) + " ms, killed)";
    } else {
        result.output = ReadFile(pattern);
        // A child ended by a signal also leaves exitCode at -1.
        if (WIFEXITED(child.Status()))
            result.exitCode = WEXITSTATUS(child.Status());
    }
    unlink(pattern);
    return result;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // getline drops each '\n', and a final line break yields no empty last line: "a\nb\n" gives
    // "a" and "b". A '\r' stays in its line.
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string Describe(const CommandResult& result) {
    return "exit " + std::to_string(result.exitCode) + ": " + result.output;
}

} // namespace qvpn::test
