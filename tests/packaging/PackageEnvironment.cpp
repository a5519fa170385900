/*
 * Builds the package once for the whole test program and, when run as root, holds a machine-wide
 * lock and purges any installed quorilan-vpn before and after the tests. SetUp takes the lock,
 * clears the package, then runs cpack into a freshly emptied output folder and picks the .deb and
 * .ddeb out of it. A failure there goes to m_error rather than ending the run. TearDown clears
 * again, drops cpack's staging folder and releases the lock by closing its descriptor.
 */
#include "tests/packaging/PackageEnvironment.h"

#include "tests/packaging/Commands.h"
#include "tests/packaging/PackageDatabase.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace qvpn::test {

namespace {

// Registered during static initialisation, so gtest owns the environment and runs SetUp before the
// first test; Get reads this pointer.
PackageEnvironment* const g_environment =
    static_cast<PackageEnvironment*>(testing::AddGlobalTestEnvironment(new PackageEnvironment));

// Several trees of this project may test their package on one machine: one at a time.
const char* kMachineLock = "/run/lock/quorilan-vpn-package-test.lock";

} // namespace

const PackageEnvironment& PackageEnvironment::Get() {
    return *g_environment;
}

void PackageEnvironment::SetUp() {
    if (geteuid() == 0) {
        // When open fails the run goes on without the lock; flock blocks until every other holder
        // has closed its descriptor.
        m_lock = open(kMachineLock, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lock >= 0)
            flock(m_lock, LOCK_EX);
        // Purging only after the lock is held keeps this run from removing another tree's install
        // partway through its test.
        Clear();
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code form lets a missing folder pass; stale packages left here would otherwise be
    // picked up by the loop below.
    fs::remove_all(QVPN_PACKAGE_OUTPUT_DIR, ec);
    fs::create_directories(QVPN_PACKAGE_OUTPUT_DIR);
    CommandResult cpack =
        RunCommand({"cpack", "--config", QVPN_BUILD_DIR "/CPackConfig.cmake", "-B", QVPN_PACKAGE_OUTPUT_DIR},
                   {}, 900000);
    if (cpack.exitCode != 0) {
        m_error = "cpack failed, " + Describe(cpack);
        return;
    }
    // With several .deb files, the last one the iterator yields wins, and the iterator's order is
    // unspecified.
    for (const auto& entry : fs::directory_iterator(QVPN_PACKAGE_OUTPUT_DIR)) {
        std::string ext = entry.path().extension();
        if (ext == ".deb")
            m_deb = entry.path();
        else if (ext == ".ddeb")
            m_debugDeb = entry.path();
    }
    // A missing .ddeb sets no error; DebugDeb is then just empty.
    if (m_deb.empty())
        m_error = "cpack made no .deb: " + cpack.output;
}

void PackageEnvironment::TearDown() {
    if (geteuid() == 0)
        Clear();
    // The packages stay for people to look at; cpack's staging copy is only in the way.
    std::error_code ec;
    std::filesystem::remove_all(std::string(QVPN_PACKAGE_OUTPUT_DIR) + "/_CPack_Packages", ec);
    if (m_lock >= 0)
        close(m_lock);
    // Reset so that a second TearDown does not close the descriptor again.
    m_lock = -1;
}

void PackageEnvironment::Clear() {
    PackageDatabase package("quorilan-vpn");
    if (!package.Present())
        return;
    CommandResult purge = package.Purge();
    // ADD_FAILURE records a non-fatal failure and carries on.
    if (purge.exitCode != 0)
        ADD_FAILURE() << "cannot purge quorilan-vpn: " << Describe(purge);
}

} // namespace qvpn::test
