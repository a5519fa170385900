/*
 * Tests Phonebook, which keeps RASENTRYA records as named sections of a text file. The tests cover
 * round trips field for field, the written text and its file mode, name validation, replacing one
 * section without touching the rest, and refusing values or files it cannot keep. Each test opens
 * a Phonebook on a path under TestRoot(). It then inspects the file directly with ReadFile or
 * seeds it with WriteFile.
 */
#include "platform/services/Phonebook.h"
#include "platform/base/String.h"
#include "tests/support/TestEnv.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using qvpn::Phonebook;
using qvpn::test::ReadFile;
using qvpn::test::TestRoot;
using qvpn::test::WriteFile;

// Every field set here must survive a round trip, including a Korean device name, which exercises
// non-ASCII text.
RASENTRYA SampleEntry() {
    RASENTRYA e;
    memset(&e, 0, sizeof e);
    e.dwSize = RASENTRYA_SIZE;
    e.dwfOptions = 0x0F100510;
    e.dwType = RASET_Vpn;
    e.dwfNetProtocols = RASNP_Ip;
    e.dwFramingProtocol = RASFP_Ppp;
    e.dwEncryptionType = ET_Optional;
    e.dwVpnStrategy = VS_PptpFirst;
    e.dwfOptions2 = RASEO2_DontNegotiateMultilink;
    e.dwRedialCount = 3;
    e.dwRedialPause = 60;
    e.ipaddrDns = {10, 0, 0, 254};
    strcpy(e.szDeviceType, "vpn");
    strcpy(e.szLocalPhoneNumber, "vpn1.example.com");
    strcpy(e.szDeviceName, KSTR("가상 VPN 장치").GetString());
    return e;
}

TEST(Phonebook, WrittenEntryReadsBackFieldForField) {
    Phonebook book(TestRoot() + "/pbk/rasphone.pbk");
    const std::string name = KSTR("쿼릴란 VPN Service").Str();
    RASENTRYA written = SampleEntry();
    ASSERT_EQ(book.Write(name, written), 0u);

    RASENTRYA read;
    // Filling the record with 0xAB first makes the memcmp prove that Read clears every field it
    // does not store, rather than finding zeros by chance.
    memset(&read, 0xAB, sizeof read);
    ASSERT_EQ(book.Read(name, read), 0u);
    EXPECT_EQ(memcmp(&read, &written, sizeof read), 0) << "every property comes back, the rest stays zero";

    std::string text = ReadFile(book.Path());
    EXPECT_NE(text.find("[쿼릴란 VPN Service]\n"), std::string::npos) << "the file people read is UTF-8";
    EXPECT_NE(text.find("DeviceName=가상 VPN 장치\n"), std::string::npos);
    // 252708112 is 0x0F100510 written in decimal, the value SampleEntry puts in dwfOptions.
    EXPECT_NE(text.find("Options=252708112\n"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(book.Path().c_str(), &st), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct NameCase {
    const char* name;
    std::string entryName;
    DWORD expected;
};

class PhonebookNames : public testing::TestWithParam<NameCase> {};

// An existing name gives 183 whatever its letter case. A free name gives 0, including a mere
// prefix of an existing one and a 256-character name. Empty text, ']', a newline or 257 characters
// give 123.
TEST_P(PhonebookNames, ValidateAnswersByName) {
    Phonebook book(TestRoot() + "/rasphone.pbk");
    ASSERT_EQ(book.Write("Quorilan VPN Service", SampleEntry()), 0u);
    EXPECT_EQ(book.Validate(GetParam().entryName), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PhonebookNames,
    testing::Values(NameCase{"Same", "Quorilan VPN Service", 183},
                    NameCase{"OtherCase", "QUORILAN vpn service", 183}, NameCase{"New", "Other Service", 0},
                    NameCase{"Empty", "", 123}, NameCase{"Bracket", "a]b", 123},
                    NameCase{"NewLine", "a\nb", 123}, NameCase{"TooLong", std::string(257, 'x'), 123},
                    NameCase{"Longest", std::string(256, 'x'), 0}, NameCase{"Prefix", "Quorilan VPN", 0}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(Phonebook, ReplacingOneEntryKeepsEveryOtherLine) {
    std::string path = TestRoot() + "/rasphone.pbk";
    // A comment line, unknown keys and blank lines around the replaced section must come back byte
    // for byte. The entry is written under a lower-case name, so matching ignores letter case.
    const std::string before = "; kept by hand\n[First]\nType=2\nCustom=yes\n\n";
    const std::string after = "\n[Last]\nPhoneNumber=last.example.com\n";
    WriteFile(path, before + "[Quorilan VPN Service]\nType=1\nPhoneNumber=old\n" + after);
    Phonebook book(path);
    ASSERT_EQ(book.Write("quorilan vpn service", SampleEntry()), 0u);

    std::string text = ReadFile(path);
    EXPECT_EQ(text.substr(0, before.size()), before);
    EXPECT_EQ(text.substr(text.size() - after.size()), after);
    EXPECT_EQ(text.find("PhoneNumber=old"), std::string::npos);
    RASENTRYA last;
    ASSERT_EQ(book.Read("Last", last), 0u);
    EXPECT_STREQ(last.szLocalPhoneNumber, "last.example.com");
}

TEST(Phonebook, RefusesWhatItCannotKeep) {
    Phonebook book(TestRoot() + "/rasphone.pbk");
    RASENTRYA entry = SampleEntry();
    // The field is filled to its end, so it has no terminating NUL.
    memset(entry.szDeviceType, 'x', sizeof entry.szDeviceType); // no NUL in the field
    EXPECT_EQ(book.Write("A", entry), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    entry = SampleEntry();
    // A newline in a value would start a new section in the file, so the write is refused.
    strcpy(entry.szLocalPhoneNumber, "host\n[Injected]");
    EXPECT_EQ(book.Write("A", entry), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The refused write left no "Injected" section behind, so that name is still free.
    EXPECT_EQ(book.Validate("Injected"), 0u);

    RASENTRYA read;
    EXPECT_EQ(book.Read("Missing", read), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);

    // 2 << 20 is 2097152 bytes, which Validate rejects as corrupt without parsing.
    WriteFile(book.Path(), std::string(2 << 20, ';'));
    EXPECT_EQ(book.Validate("A"), ERROR_CORRUPT_PHONEBOOK) << "an oversized file is not read";
}

} // namespace
