/*
 * Checks Base64Coder's encoding against the standard alphabet with '=' padding, and its lenient
 * decoding of blanks, invalid bytes and missing padding. It also checks that results are never
 * null and are null-terminated, that a shorter later result leaves nothing of an earlier one, and
 * how UrlEscape percent-encodes text.
 */
#include "client/settings/Base64Coder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The result is taken by TextLength, not by the terminator.
std::string Encode(const std::string& plain) {
    Base64Coder coder;
    coder.EncodeBytes(reinterpret_cast<const BYTE*>(plain.data()), static_cast<int>(plain.size()));
    return std::string(coder.TextData(), coder.TextLength());
}

// PlainLength counts the zero bytes a padded or short last group writes, so those bytes are part
// of the string.
std::string Decode(const std::string& text) {
    Base64Coder coder;
    coder.DecodeBytes(text.data(), static_cast<int>(text.size()));
    return std::string(coder.PlainData(), static_cast<size_t>(coder.PlainLength()));
}

struct EncodeCase {
    std::string plain;
    std::string text;
};

class Base64EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(Base64EncodeTest, MatchesTheStandardAlphabetWithPadding) {
    EXPECT_EQ(Encode(GetParam().plain), GetParam().text);
}

// Each 3 bytes become 4 characters, and 1 or 2 leftover bytes get "==" or "=". For example "f" is
// 0x66 = 01100110, split as 011001 (25, 'Z') and 10 filled out to 100000 (32, 'g'), giving "Zg==".
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64EncodeTest,
                         testing::Values(EncodeCase{"", ""}, EncodeCase{"f", "Zg=="},
                                         EncodeCase{"fo", "Zm8="}, EncodeCase{"foo", "Zm9v"},
                                         EncodeCase{"foob", "Zm9vYg=="}, EncodeCase{"fooba", "Zm9vYmE="},
                                         EncodeCase{"foobar", "Zm9vYmFy"},
                                         EncodeCase{std::string("\xff\xfe\x00\x3f", 4), "//4APw=="},
                                         EncodeCase{"\xc8\xab\xb1\xe6\xb5\xbf", "yKux5rW/"}));

struct DecodeCase {
    const char* name;
    std::string text;
    std::string plain; // PlainLength() bytes
};

class Base64DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeTest, IsLenient) {
    EXPECT_EQ(Decode(GetParam().text), GetParam().plain);
}

// A partial last group of k characters gives k * 3 / 4 bytes rounded up: "Zg" gives 2 and "Zm8"
// gives 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64DecodeTest,
    testing::Values(DecodeCase{"plain", "Zm9vYmFy", "foobar"},
                    DecodeCase{"blanks_skipped", " Zm9v\tYm\r\nFy\x0b", "foobar"},
                    DecodeCase{"bell_to_cr_skipped",
                               "Zm\x07\x08\x0c\x0d"
                               "9v",
                               "foo"},
                    // A padded last group writes zero bytes after its real bytes.
                    DecodeCase{"one_byte_padded", "Zg==", std::string("f\0\0", 3)},
                    DecodeCase{"two_chars_unpadded", "Zg", std::string("f\0", 2)},
                    DecodeCase{"three_chars_unpadded", "Zm8", std::string("fo\0", 3)},
                    // 62, 62, 62, 62: 111110 111110 111110 111110
                    DecodeCase{"invalid_bytes_are_62", "**-_", "\xfb\xef\xbe"},
                    // 63, 63, 0, 0: 111111 111111 000000 000000
                    DecodeCase{"pad_in_front_is_63", "==AA", std::string("\xff\xf0\x00", 3)},
                    DecodeCase{"bit7_ignored", "\xda\xed\xb9\xf6", "foo"}, // "Zm9v" with bit 7 set
                    DecodeCase{"empty", "", ""}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// The padding's zero bytes end the string, so "Zg==" reads as "f".
TEST(Base64Coder, DecodedTextReadsAsAString) {
    Base64Coder coder;
    EXPECT_STREQ(coder.DecodeToText("Zg=="), "f");
    EXPECT_STREQ(coder.DecodeToText("7JWI64WV"), "\xec\x95\x88\xeb\x85\x95");
}

TEST(Base64Coder, ResultsAreNeverNull) {
    Base64Coder coder;
    EXPECT_STREQ(coder.PlainData(), "");
    EXPECT_STREQ(coder.TextData(), "");
    EXPECT_STREQ(coder.EncodeToText("", 0), "");
    EXPECT_STREQ(coder.DecodeToText(""), "");
}

// A null text is ignored, so the earlier encoding stays.
TEST(Base64Coder, NullTextChangesNothing) {
    Base64Coder coder;
    coder.EncodeText("abc");
    coder.EncodeText(nullptr);
    coder.DecodeText(nullptr);
    EXPECT_STREQ(coder.TextData(), "YWJj");
}

// Each call replaces the previous result; 5000 characters make 1250 groups, which give 3750 bytes.
TEST(Base64Coder, ALaterShorterResultKeepsNothingOfTheEarlierOne) {
    Base64Coder coder;
    EXPECT_STREQ(coder.EncodeToText("abcdef", 0), "YWJjZGVm");
    EXPECT_STREQ(coder.EncodeToText("a", 0), "YQ==");
    EXPECT_EQ(coder.TextLength(), 4u);
    std::string large(5000, 'A'); // 5000 zero values: 3750 zero bytes
    coder.DecodeBytes(large.data(), static_cast<int>(large.size()));
    EXPECT_EQ(coder.PlainLength(), 3750);
    EXPECT_EQ(std::string(coder.PlainData(), 3750), std::string(3750, '\0'));
    coder.DecodeBytes("Zm9v", 4);
    EXPECT_EQ(coder.PlainLength(), 3);
    EXPECT_STREQ(coder.PlainData(), "foo");
}

// 20000 bytes need 6667 groups, which gives 26668 characters. 20000 leaves 2 bytes over, so
// decoding adds one padding zero byte, and only the first 20000 bytes are compared.
TEST(Base64Coder, LongInputsRoundTrip) {
    std::string plain;
    for (int i = 0; i < 20000; ++i)
        plain += static_cast<char>((i * 7) & 0xFF);
    std::string text = Encode(plain);
    EXPECT_EQ(text.size(), (plain.size() + 2) / 3 * 4);
    std::string back = Decode(text);
    EXPECT_EQ(back.substr(0, plain.size()), plain);
}

// With 1 as its second argument, EncodeToText returns the percent-escaped form, while TextData
// still holds the unescaped encoding.
TEST(Base64Coder, EscapedEncodingPercentEncodesReservedCharacters) {
    Base64Coder coder;
    // "\xfb\xff" encodes to "+/8=".
    EXPECT_STREQ(coder.EncodeToText("\xfb\xff", 1), "%2B%2F8%3D");
    EXPECT_STREQ(coder.TextData(), "+/8=");
}

// Every byte from 1 to 255 is escaped, and each '%' plus its two hex digits is skipped. What
// remains is the set left as it is: letters, digits and !'()*-._, with no '~'. The hex digits are
// uppercase, as the %7F and %C8 in the sample show.
TEST(Base64Coder, UrlEscapeCoversTheReservedSetAndNonPrintables) {
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    std::string escaped = all;
    Base64Coder::UrlEscape(escaped);
    std::string kept;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '%')
            i += 2;
        else
            kept += escaped[i];
    }
    EXPECT_EQ(kept, "!'()*-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
    std::string sample = "a b\x7f~\xc8";
    Base64Coder::UrlEscape(sample);
    EXPECT_EQ(sample, "a%20b%7F%7E%C8");
}

} // namespace
