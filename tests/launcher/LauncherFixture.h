#pragma once
// The launcher started from an installed prefix whose seed holds a stand-in client: a script that
// notes where it ran and with which arguments, then ends.

#include "tests/launcher/InstalledPrefix.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace qvpn::test {

// One file of the seed, and the mode its copy must get.
struct SeedFile {
    const char* name;
    mode_t mode;
    mode_t copyMode;
    long long mtime;
};

class LauncherFixture {
public:
    LauncherFixture();

    // The seed files besides the client and the stamp, and all of them.
    static const std::vector<SeedFile>& SeedFiles();
    static std::string ContentOf(const std::string& name);

    // The user's program folder as the launcher finds it from this test's environment.
    static std::string UserFolder();

    // Runs the launcher with `args` and `env` on top of ours and waits for it (and the client it
    // became) to end; its wait status, with its output in Output().
    int Launch(const std::vector<std::string>& args = {"a b", "--flag"},
               const std::vector<std::pair<std::string, std::string>>& env = {}, long long fileSizeLimit = 0);
    // Starts it without waiting.
    void Start(ChildProcess& child, const std::string& output,
               const std::vector<std::pair<std::string, std::string>>& env = {});
    std::string Output() const;

    // The stand-in client's notes: one line per start, "<folder> <arg1><arg2>...".
    std::string Mark() const;

    InstalledPrefix prefix;

private:
    std::string m_mark;
    std::string m_output;
};

// Writes a file, making the folders on the way.
void PutFile(const std::string& path, const std::string& content);

// Expects the user folder to hold every seed file whole, with the seed's time and the copy mode.
void ExpectSeeded(const std::string& userFolder, const std::string& version);

} // namespace qvpn::test
