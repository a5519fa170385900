// CXmlDoc on documents that never close what they open, or close what was never opened: the tree must
// be exactly the one the closing and re-parenting rules give, however deep the nesting.
#include "client/directory/XmlDoc.h"
#include "tests/client/directory/XmlTreeReference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Concatenates `times` copies of `piece`; reserving the whole size up front keeps the thousands of
// appends in the shape cases from reallocating, and `times` 0 gives an empty string.
std::string Repeat(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Parses with CXmlDoc, builds the reference tree from the same text, and expects Compare to find
// no difference; only the first 400 bytes are printed so a failure on a document thousands of tags
// long stays readable.
void ExpectSameTree(const std::string& text) {
    CXmlDoc doc;
    bool wellFormed = doc.SetDoc(text.c_str());
    std::string difference = XmlTreeReference(text).Compare(doc, wellFormed);
    EXPECT_EQ(difference, "") << "document: " << text.substr(0, 400);
}

// Pieces that open, close, stray and break elements, names that only match as prefixes among them.
const std::vector<std::string> kPieces = {"<a>",
                                          "<b>",
                                          "<ab>",
                                          "<a=1>",
                                          "<a[1]>",
                                          "<a]>",
                                          "<\xc7\xd1>",
                                          "<a x='>'>",
                                          "<b\n y=\"1\">",
                                          "</a>",
                                          "</b>",
                                          "</ab>",
                                          "</a=1>",
                                          "</a[1]>",
                                          "</a]>",
                                          "</\xc7\xd1>",
                                          "</>",
                                          "</a >",
                                          "</b\t>",
                                          "</a",
                                          "<a/>",
                                          "<b x='1'/>",
                                          "<a/ >",
                                          "text",
                                          " ",
                                          "&amp;",
                                          "<!-- c -->",
                                          "<?p x?>",
                                          "<![CDATA[<a>]]>",
                                          "<!DOCTYPE d [<!ELEMENT d ANY>]>",
                                          "<",
                                          ">",
                                          "<!x>",
                                          "< a>",
                                          "<!-x>",
                                          "<![x>"};

// Thirty thousand random documents, each made of 0 to 39 pieces from kPieces, so empty documents
// are among them.
TEST(XmlDocHostile, GeneratedDocumentsGiveTheReferenceTree) {
    uint32_t seed = 20261216;
    // A linear congruential step; unsigned 32-bit wraparound makes it modulo 2^32, so every run
    // produces the same sequence of documents.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int n = 0; n < 30000; ++n) {
        std::string text;
        // The shift drops the low 8 bits, which repeat with short periods in a
        // power-of-two-modulus generator, before the value is reduced to a count.
        int pieces = static_cast<int>(next() >> 8) % 40;
        for (int i = 0; i < pieces; ++i)
            text += kPieces[(next() >> 8) % kPieces.size()];
        ExpectSameTree(text);
        // Stops at the first failing document so one fault does not print thousands of failures.
        if (HasFailure())
            break;
    }
}

// One named document; the name also becomes the test's name through the lambda given to
// INSTANTIATE_TEST_SUITE_P.
struct ShapeCase {
    const char* name;
    std::string text;
};

class XmlDocShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(XmlDocShapeTest, GivesTheReferenceTree) {
    ExpectSameTree(GetParam().text);
}

// In outer_end_closes_the_inner_ones, "</r>" closes all 3000 open elements as not ended, and each
// of the following 100 "</a>" tags then finds nothing open to match, so only the first of those
// errors is kept. In bad_markup_moves_up, the bad-markup flag set on b must end up on an element
// that still ends.
INSTANTIATE_TEST_SUITE_P(
    Shapes, XmlDocShapeTest,
    testing::Values(
        ShapeCase{"unclosed_nesting", Repeat("<a>", 3000)},
        ShapeCase{"unclosed_nesting_with_leaves", Repeat("<a><b/>x", 2000)},
        ShapeCase{"stray_end_tags_under_open_ones", Repeat("<a>", 2000) + Repeat("</b>", 2000)},
        ShapeCase{"stray_prefix_end_tags", Repeat("<a=1>", 1500) + Repeat("</a=2>", 1500)},
        ShapeCase{"outer_end_closes_the_inner_ones",
                  "<r>" + Repeat("<a><b>", 1500) + "</r>" + Repeat("</a>", 100)},
        ShapeCase{"interleaved_opens_and_strays", Repeat("<a><b></c>", 2000)},
        ShapeCase{"prefix_names_close_outer", Repeat("<a[1]><a=2><ab>", 800) + Repeat("</a>", 900)},
        ShapeCase{"deep_then_matched", Repeat("<a>", 1000) + Repeat("<b></b>", 500) + Repeat("</a>", 1000)},
        ShapeCase{"bad_markup_moves_up", Repeat("<a><b><!x></c>", 1000)}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// At sizes the plain rules cannot check quickly, what they give is still plain to state.
TEST(XmlDocHostile, HundredThousandUnclosedElementsAllEndAtTopLevel) {
    // Nothing is ever closed, so at the end each element is closed as not ended, starting with the
    // innermost. Each one passes its children up to its parent, and all n elements finish at top
    // level in document order.
    const int n = 100000;
    CXmlDoc doc;
    EXPECT_FALSE(doc.SetDoc(Repeat("<a>", n).c_str()));
    // The root-sibling error replaces the "not ended" error that was recorded first.
    EXPECT_EQ(doc.GetError(), "Root element has sibling");
    ASSERT_EQ(doc.ElementCount(), n + 1);
    // The first top-level element's prev names the last one, here n.
    EXPECT_EQ(doc.Elem(0).child, 1);
    EXPECT_EQ(doc.Elem(1).prev, n);
    for (int i = 1; i <= n; ++i) {
        const XmlElem& e = doc.Elem(i);
        ASSERT_EQ(e.parent, 0) << i;
        ASSERT_EQ(e.child, 0) << i;
        ASSERT_EQ(e.next, i < n ? i + 1 : 0) << i;
        // With no end tag an element's length is just its three-byte start tag.
        ASSERT_EQ(e.length, 3) << i;
        ASSERT_TRUE(e.flags & CXmlDoc::kElemNoEnd) << i;
        // The low 16 bits of flags hold the depth at which the element was opened, which is i - 1
        // for element i. That depth wraps at 65536: element 65537 was opened at depth 65536 and
        // stores 0.
        ASSERT_EQ(static_cast<int>(e.flags & 0xFFFF), (i - 1) & 0xFFFF) << i;
    }
}

// Each "</b>" finds no open b, only marks the current element bad and keeps the stack as it was.
// The "</a>" tags then match normally.
TEST(XmlDocHostile, StrayEndTagsUnderDeepNestingKeepTheFirstError) {
    const int n = 100000;
    std::string text = "<r>" + Repeat("<a>", n) + Repeat("</b>", n) + Repeat("</a>", n) + "</r>";
    CXmlDoc doc;
    EXPECT_FALSE(doc.SetDoc(text.c_str()));
    // The first "</b>" comes after the 3 bytes of "<r>" and the 3n bytes of the "<a>" tags, so it
    // is at offset 3 + 3n.
    EXPECT_EQ(doc.GetError(), "No start tag for end tag 'b' at offset " + std::to_string(3 + 3 * n));
    // The strays change nothing else: every a closes, each inside the one before.
    ASSERT_EQ(doc.ElementCount(), n + 2);
    for (int i = 2; i <= n + 1; ++i) {
        ASSERT_EQ(doc.Elem(i).parent, i - 1) << i;
        // Every a, and r as well, ends with a four-byte end tag.
        ASSERT_EQ(doc.Elem(i).EndTagLength(), 4) << i;
    }
    // The innermost a was current while all the strays arrived, so it carries the bad-markup flag.
    EXPECT_TRUE(doc.Elem(n + 1).flags & CXmlDoc::kElemBadMarkup);
    // The cursor starts on the root element r, whose child is the outermost a.
    EXPECT_TRUE(doc.FindChildElem("a"));
}

} // namespace
