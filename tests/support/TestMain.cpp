// Test main for every test executable: each test gets fresh HOME and XDG folders, so nothing a
// test does reaches the user's own files, and nothing one test leaves behind reaches the next.

#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qvpn::test::InstallPerTestEnvironment();
    return RUN_ALL_TESTS();
}
