/*
 * Checks CString as a CP949 multibyte string. Searching and case changes step by whole characters,
 * so a trail byte equal to an ASCII code is never taken for that character. It also covers
 * trimming, clamped Mid, Left and Right, printf-style formatting, binary contents and raw buffers,
 * and the conversions of KSTR literals to and from UTF-8 and UTF-16.
 */
#include "platform/base/String.h"

#include <gtest/gtest.h>

namespace {

// "갂" is 0x81 0x41 and "갵" is 0x81 0x61 in CP949: their trail bytes read as 'A' and 'a'.
const char kGag[] = "\x81\x41";
const char kGat[] = "\x81\x61";

TEST(CStringSearch, BackslashAndBarInKoreanText) {
    CString path = KSTR("C:\\설치\\서버목록\\목록.xml");
    int last = path.ReverseFind('\\');
    ASSERT_GT(last, 0);
    EXPECT_EQ(path.Mid(last + 1), KSTR("목록.xml"));
    EXPECT_EQ(path.Left(last), KSTR("C:\\설치\\서버목록"));
    // Find returns a byte index, so after "C:" the first backslash is at 2.
    EXPECT_EQ(path.Find('\\'), 2);

    CString line = KSTR("한글.dll | 서버/한글.dll | R");
    int bar = line.Find('|');
    EXPECT_EQ(line.Left(bar), KSTR("한글.dll "));
    // The line holds two bars, so the next bar found going forward is also the last one.
    EXPECT_EQ(line.Find('|', bar + 1), line.ReverseFind('|'));
}

TEST(CStringSearch, TrailBytesAreNeverMatched) {
    // The byte layout is: 0-1 kGag, 2 'A', 3-4 kGat, 5 'a'. Find('A') skips the trail byte at 1
    // and gives 2, and ReverseFind('a') skips the trail byte at 4 and gives 5.
    CString text = CString(kGag) + "A" + kGat + "a";
    EXPECT_EQ(text.Find('A'), 2);
    EXPECT_EQ(text.ReverseFind('a'), 5);
    EXPECT_EQ(text.Find("Aa"), -1); // the bytes "A\x81" and "a" only meet across characters
    // Searching for a whole character matches it at its lead byte.
    EXPECT_EQ(text.Find(kGat), 3);
    EXPECT_EQ(text.FindOneOf("a"), 5);

    CString upper = text;
    // Only the standalone letters change case; the trail bytes inside kGag and kGat stay as they
    // are.
    upper.MakeUpper();
    EXPECT_EQ(upper, CString(kGag) + "A" + kGat + "A");
    CString lower = text;
    lower.MakeLower();
    EXPECT_EQ(lower, CString(kGag) + "a" + kGat + "a");
    // The trail bytes are not folded here, so kGag sorts before kGat.
    EXPECT_EQ(CString(kGag).CompareNoCase("\x81\x61"), -1);
    EXPECT_EQ(CString("Ftp").CompareNoCase("FTP"), 0);
}

TEST(CStringSearch, LeadByteAtTheEndIsOneCharacter) {
    CString text("ab\x81");
    // A lead byte with no trail at the end still counts as one character, and it can be found.
    EXPECT_EQ(text.ReverseFind('\x81'), 2);
    EXPECT_EQ(text.Find('b'), 1);
}

struct TrimCase {
    const char* input;
    const char* both;
    const char* left;
    const char* right;
};

class CStringTrim : public testing::TestWithParam<TrimCase> {};

TEST_P(CStringTrim, RemovesTheBlankSet) {
    const TrimCase& c = GetParam();
    // The blank set is space, tab, CR, LF, vertical tab and form feed, while the inner space
    // stays.
    EXPECT_EQ(CString(c.input).Trim(), c.both);
    EXPECT_EQ(CString(c.input).TrimLeft(), c.left);
    EXPECT_EQ(CString(c.input).TrimRight(), c.right);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CStringTrim,
    testing::Values(TrimCase{" \t\r\n\v\fa b\f\v\n\r\t ", "a b", "a b\f\v\n\r\t ", " \t\r\n\v\fa b"},
                    TrimCase{"", "", "", ""}, TrimCase{" \t ", "", "", ""}, TrimCase{"x", "x", "x", "x"}));

TEST(CStringEdit, MidLeftRightClampLikeTheFramework) {
    CString s("abcdef");
    EXPECT_EQ(s.Mid(2), "cdef");
    EXPECT_EQ(s.Mid(2, 2), "cd");
    EXPECT_EQ(s.Mid(10), "");
    // A negative start is clamped to 0 and the count applies from there, so Mid(-3, 2) gives the
    // first two characters.
    EXPECT_EQ(s.Mid(-3, 2), "ab");
    EXPECT_EQ(s.Left(100), "abcdef");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Right(2), "ef");
    EXPECT_EQ(s.Right(100), "abcdef");
}

TEST(CStringEdit, FormatFollowsPrintfAndGrows) {
    CString s;
    s.Format("%s | %2d |  %s |\t%s", "01-31 14:05:09:042", 3, "CAULMgr", "text");
    EXPECT_EQ(s, "01-31 14:05:09:042 |  3 |  CAULMgr |\ttext");
    CString big;
    // 5000 x's plus "-0007" give 5005 characters, so Format must grow to fit any length.
    big.Format("%s-%04d", std::string(5000, 'x').c_str(), 7);
    EXPECT_EQ(big.GetLength(), 5005);
    EXPECT_EQ(big.Right(5), "-0007");
    s.AppendFormat("%c", '!');
    EXPECT_EQ(s.Right(1), "!");
}

TEST(CStringEdit, HoldsBinaryBytesAndBuffers) {
    // Explicit lengths keep the NUL inside, giving four bytes in all.
    CString s("ab", 2);
    s += CString(std::string("\0c", 2));
    EXPECT_EQ(s.GetLength(), 4);
    char* buf = s.GetBuffer(10);
    buf[0] = 'X';
    buf[1] = '\0';
    // ReleaseBuffer with no length measures up to the first NUL, so the length becomes 1.
    s.ReleaseBuffer();
    EXPECT_EQ(s, "X");
    // Replace returns how many characters it changed.
    EXPECT_EQ(CString("a\\b\\c").Replace('\\', '/'), 2);
}

TEST(CStringCodePage, KoreanLiteralsAreCp949) {
    EXPECT_EQ(KSTR("서버").Str(), "\xbc\xad\xb9\xf6");
    const CString* first = nullptr;
    for (int i = 0; i < 2; ++i) {
        const CString& text = KSTR("목록");
        // Both passes must get the same object from KSTR, which shows that each literal is
        // converted once and kept.
        if (!first)
            first = &text;
        EXPECT_EQ(&text, first) << "a literal is converted once";
    }
    EXPECT_EQ(CString("\xc7\xd1\xb1\xdb").ToUtf8(), "한글");
    EXPECT_EQ(CString::FromUtf16(u"한글"), CString("\xc7\xd1\xb1\xdb"));
    EXPECT_EQ(CString("\xc7\xd1\xb1\xdb").ToUtf16(), u"한글");
}

} // namespace
