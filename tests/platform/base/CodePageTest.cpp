/*
 * Checks the CP949 conversions in both directions. Invalid CP949 bytes become U+FFFD replacement
 * characters in both UTF-8 and UTF-16. Korean and ASCII text round-trips through both wide forms,
 * text with no CP949 code becomes '?', and an embedded NUL is kept as a byte rather than ending
 * the string.
 */
#include "platform/base/CodePage.h"

#include <gtest/gtest.h>

namespace {

struct Invalid {
    const char* name;
    std::string cp949;
    std::string utf8;
};

class CodePageInvalid : public testing::TestWithParam<Invalid> {};

// Each case gives the exact UTF-8 expected, but for UTF-16 it only checks that at least one U+FFFD
// appears somewhere.
TEST_P(CodePageInvalid, BecomesReplacementCharacters) {
    const Invalid& c = GetParam();
    EXPECT_EQ(qvpn::Cp949ToUtf8(c.cp949), c.utf8);
    std::u16string utf16 = qvpn::Cp949ToUtf16(c.cp949);
    EXPECT_NE(utf16.find(u'\uFFFD'), std::u16string::npos);
}

// The last argument names each instance from its name field, so a failing case reads as
// Cases/CodePageInvalid.BadTrail. In BadTrail only the lead byte is replaced, and the space after
// it is kept as an ordinary character.
INSTANTIATE_TEST_SUITE_P(Cases, CodePageInvalid,
                         testing::Values(Invalid{"LoneLeadAtEnd", "a\xb0", "a\xEF\xBF\xBD"},
                                         Invalid{"BadTrail", "\xb0\x20z", "\xEF\xBF\xBD z"},
                                         Invalid{"Byte0xFF",
                                                 "\xff"
                                                 "b",
                                                 "\xEF\xBF\xBD"
                                                 "b"}),
                         [](const auto& info) { return info.param.name; });

TEST(CodePage, RoundTripsKoreanAndAscii) {
    std::string utf8 = "서버 목록을 가져올수 없습니다! ABC 123";
    std::string cp949 = qvpn::Utf8ToCp949(utf8);
    // Each Korean syllable takes two bytes in CP949 but three in UTF-8, so the CP949 form must be
    // shorter.
    EXPECT_LT(cp949.size(), utf8.size());
    EXPECT_EQ(qvpn::Cp949ToUtf8(cp949), utf8);
    EXPECT_EQ(qvpn::Utf16ToCp949(qvpn::Cp949ToUtf16(cp949)), cp949);
}

TEST(CodePage, UnmappableTextBecomesQuestionMarks) {
    EXPECT_EQ(qvpn::Utf8ToCp949("a\xF0\x9F\x98\x80z"), "a?z"); // an emoji has no CP949 code
    EXPECT_EQ(qvpn::Utf8ToCp949("a\xC3"), "a?");               // cut UTF-8
    // A lone high surrogate is unmappable UTF-16. The surrogate pair on the next line counts as
    // one character, so it becomes a single '?'.
    EXPECT_EQ(qvpn::Utf16ToCp949(std::u16string(1, char16_t(0xD800))), "?");
    EXPECT_EQ(qvpn::Utf16ToCp949(u"a\U0001F600z"), "a?z");
}

TEST(CodePage, EmbeddedNulSurvives) {
    // Built with an explicit length of 3 so that the NUL stays inside the string.
    std::string in("a\0b", 3);
    EXPECT_EQ(qvpn::Cp949ToUtf8(in), in);
}

} // namespace
