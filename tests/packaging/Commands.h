#pragma once
// Running the Debian tools the package tests ask (dpkg-deb, apt-get, file, ...) and reading their answers.
#include <string>
#include <utility>
#include <vector>

namespace qvpn::test {

struct CommandResult {
    int exitCode = -1;  // -1 when it could not start, was killed or ran past its time
    std::string output; // standard output and error together
};

// Runs argv (a name on PATH or a path) to its end, up to `timeoutMs`.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env = {},
                         int timeoutMs = 300000);

// The lines of a text, without their line breaks.
std::vector<std::string> Lines(const std::string& text);

// "exit <code>: <output>" for a failure message.
std::string Describe(const CommandResult& result);

} // namespace qvpn::test
