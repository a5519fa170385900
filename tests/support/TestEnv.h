#pragma once
// Per-test home folders; the file helpers shared by the tests come with it.

#include "tests/support/TestFiles.h"

namespace qvpn::test {

// Registers a listener that gives every test its own HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME and XDG_RUNTIME_DIR under a fresh temporary folder, removed afterwards.
void InstallPerTestEnvironment();
// What the listener does at the start and at the end of each test.
void EnterTestEnvironment();
void LeaveTestEnvironment();

} // namespace qvpn::test
