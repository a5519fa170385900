/*
 * Loads the shared library built for tests, finds an exported function and calls it. It also
 * checks the error codes for a missing symbol, a missing file, and a file that is not a library.
 */
#include "platform/base/Library.h"
#include "platform/base/LastError.h"
#include "platform/base/Path.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

TEST(LibraryLoading, LoadFindCallUnload) {
    HMODULE lib = LoadLibraryA(qvpn::SystemPath(QVPN_TEST_LIBRARY));
    ASSERT_NE(lib, nullptr);
    FARPROC reg = GetProcAddress(lib, "DllRegisterServer");
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg(), 0x1234);
    // A name the library does not export gives null with ERROR_PROC_NOT_FOUND.
    EXPECT_EQ(GetProcAddress(lib, "DllUnregisterServer"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(lib));
}

TEST(LibraryLoading, MissingAndInvalidFiles) {
    std::string dir = qvpn::test::MakeTempDir();
    EXPECT_EQ(LoadLibraryA(qvpn::SystemPath(dir + "/none.so")), nullptr);
    // A missing file reports ERROR_MOD_NOT_FOUND, which differs from the bad-format error of a
    // file that exists.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    qvpn::test::WriteFile(dir + "/text.so", "not a library");
    EXPECT_EQ(LoadLibraryA(qvpn::SystemPath(dir + "/text.so")), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
}

} // namespace
