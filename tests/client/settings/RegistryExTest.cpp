/*
 * Checks CRegistryEx against a real registry key under HKEY_CURRENT_USER: Open only succeeds once
 * Create has made the key, and values written by one instance outlive it and are seen at once by
 * others. Each write or read leaves the value's type and byte size in m_dwType and m_dwSize, and
 * the call's result in m_lResult. A failed read returns false and leaves the caller's variable as
 * it was. ReadString accepts stored values of at most 1023 bytes, NUL included.
 */
#include "client/settings/RegistryEx.h"

#include "platform/base/LastError.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RegistryEx, FirstRunHasNoKey) {
    CRegistryEx reg;
    EXPECT_FALSE(reg.Open());
    // A failed Open still leaves the root key and the subkey path set, with result 2.
    EXPECT_EQ(reg.m_lResult, 2);
    EXPECT_EQ(reg.m_hKey, HKEY_CURRENT_USER);
    EXPECT_EQ(reg.m_strKeyPath, "SOFTWARE\\Quorilan VPN");
}

TEST(RegistryEx, CreateThenOpenKeepsValues) {
    {
        CRegistryEx reg;
        ASSERT_TRUE(reg.Create());
        EXPECT_EQ(reg.m_lResult, 0);
        // Unlike a failed Open, a successful Create leaves the path cleared.
        EXPECT_TRUE(reg.m_strKeyPath.IsEmpty());
        EXPECT_TRUE(reg.WriteString("Ver", "1.0.3"));
        EXPECT_EQ(reg.m_dwType, REG_SZ);
        // Five characters of 1.0.3 plus the terminating NUL.
        EXPECT_EQ(reg.m_dwSize, 6u);
        EXPECT_TRUE(reg.WriteDword("UserIDSave", 1));
        EXPECT_EQ(reg.m_dwType, REG_DWORD);
        EXPECT_EQ(reg.m_dwSize, 4u);
    }
    {
        CRegistryEx reg;
        ASSERT_TRUE(reg.Create()); // opens the existing key
        CString ver;
        EXPECT_TRUE(reg.ReadString("Ver", ver));
        EXPECT_EQ(ver, "1.0.3");
    }
    CRegistryEx reg;
    ASSERT_TRUE(reg.Open());
    // A fresh Open reports no type and no size until a value is read.
    EXPECT_EQ(reg.m_dwType, 0u);
    EXPECT_EQ(reg.m_dwSize, 0u);
    DWORD save = 0;
    EXPECT_TRUE(reg.ReadDword("UserIDSave", &save));
    EXPECT_EQ(save, 1u);
    EXPECT_EQ(reg.m_dwType, REG_DWORD);
    EXPECT_EQ(reg.m_dwSize, 4u);
}

TEST(RegistryEx, MissingValuesLeaveTheCallersPreset) {
    CRegistryEx reg;
    ASSERT_TRUE(reg.Create());
    DWORD value = 7;
    // A missing value fails with the same result 2 as a missing key.
    EXPECT_FALSE(reg.ReadDword("UserPWSave", &value));
    EXPECT_EQ(reg.m_lResult, 2);
    EXPECT_EQ(value, 7u);
    CString text = "keep";
    EXPECT_FALSE(reg.ReadString("UserID", text));
    EXPECT_EQ(reg.m_lResult, 2);
    EXPECT_EQ(text, "keep");
}

struct LengthCase {
    int textLength; // without the NUL
    bool read;
};

class RegistryExLengthTest : public testing::TestWithParam<LengthCase> {};

// Each case writes textLength letters, so the stored size is one more. 1022 letters make 1023
// bytes and read back; 1023 letters make 1024 bytes and fail with result 234.
TEST_P(RegistryExLengthTest, ReadsAtMost1023Bytes) {
    CRegistryEx reg;
    ASSERT_TRUE(reg.Create());
    std::string text(static_cast<size_t>(GetParam().textLength), 'a');
    ASSERT_TRUE(reg.WriteString("UserPW", text.c_str()));
    EXPECT_EQ(reg.m_dwSize, static_cast<DWORD>(text.size() + 1));
    CString value = "preset";
    EXPECT_EQ(reg.ReadString("UserPW", value), GetParam().read);
    if (GetParam().read) {
        EXPECT_EQ(value.Str(), text);
    } else {
        EXPECT_EQ(reg.m_lResult, 234);
        EXPECT_EQ(value, "preset");
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, RegistryExLengthTest,
                         testing::Values(LengthCase{0, true}, LengthCase{1022, true}, LengthCase{1023, false},
                                         LengthCase{5000, false}));

TEST(RegistryEx, EmptyStringIsTheNulAlone) {
    CRegistryEx reg;
    ASSERT_TRUE(reg.Create());
    ASSERT_TRUE(reg.WriteString("UserID", ""));
    EXPECT_EQ(reg.m_dwSize, 1u);
    CString value = "x";
    EXPECT_TRUE(reg.ReadString("UserID", value));
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(reg.m_dwSize, 1u);
}

TEST(RegistryEx, TextWithoutNulComesBackTerminated) {
    CRegistryEx reg;
    ASSERT_TRUE(reg.Create());
    // Writes three bytes with no NUL straight through the registry API, bypassing WriteString, so
    // ReadString has to terminate the text itself.
    ASSERT_EQ(RegSetValueExA(reg.m_hKey, "Ver", 0, REG_SZ, reinterpret_cast<const BYTE*>("2.1"), 3), 0);
    CString value;
    EXPECT_TRUE(reg.ReadString("Ver", value));
    EXPECT_EQ(value, "2.1");
}

TEST(RegistryEx, ReadDwordTakesAnyShortValue) {
    CRegistryEx reg;
    ASSERT_TRUE(reg.Create());
    ASSERT_TRUE(reg.WriteString("Ver", "1"));
    DWORD value = 0;
    EXPECT_TRUE(reg.ReadDword("Ver", &value));
    // ReadDword does not check the type. The two bytes of "1" plus its NUL fit in four, and with
    // the preset 0 the value equals the code of '1'. The seven bytes of longer do not fit and fail
    // with 234.
    EXPECT_EQ(value, static_cast<DWORD>('1'));
    EXPECT_EQ(reg.m_dwType, REG_SZ);
    EXPECT_EQ(reg.m_dwSize, 2u);
    ASSERT_TRUE(reg.WriteString("UserID", "longer"));
    EXPECT_FALSE(reg.ReadDword("UserID", &value));
    EXPECT_EQ(reg.m_lResult, 234);
}

TEST(RegistryEx, TwoInstancesOnTheKeyAtOnce) {
    CRegistryEx reader;
    ASSERT_TRUE(reader.Create());
    CRegistryEx writer;
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.WriteString("Ver", "9.9"));
    CString ver;
    EXPECT_TRUE(reader.ReadString("Ver", ver));
    EXPECT_EQ(ver, "9.9");
}

TEST(RegistryEx, KoreanTextKeepsItsBytes) {
    CRegistryEx reg;
    ASSERT_TRUE(reg.Create());
    CString name = CString::FromUtf8("홍길동");
    ASSERT_TRUE(reg.WriteString("UserID", name));
    CString back;
    EXPECT_TRUE(reg.ReadString("UserID", back));
    EXPECT_EQ(back, name);
}

} // namespace
