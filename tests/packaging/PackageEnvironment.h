#pragma once
// The package made once for the whole test program: cpack on this build tree into a folder of the build
// tree, with the machine's package database held for the test's length, and no quorilan-vpn installed
// before or after it (a run that was cut short may have left one).
#include <gtest/gtest.h>
#include <string>

namespace qvpn::test {

class PackageEnvironment : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    // The one environment of the test program.
    static const PackageEnvironment& Get();
    // The .deb and the -dbgsym .ddeb; empty when cpack failed, with the reason in Error().
    const std::string& Deb() const { return m_deb; }
    const std::string& DebugDeb() const { return m_debugDeb; }
    const std::string& Error() const { return m_error; }

private:
    void Clear();

    int m_lock = -1;
    std::string m_deb;
    std::string m_debugDeb;
    std::string m_error;
};

} // namespace qvpn::test
