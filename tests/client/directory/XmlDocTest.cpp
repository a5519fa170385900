/*
 * Checks what CXmlDoc reports for a parse and what it builds. SetDoc returns whether the text is
 * well-formed, and GetError gives the first error's text. Element records hold offsets into the
 * text and are linked by index through parent, child, next and prev. A cursor made of a current
 * element and its current child is moved forward by FindChildElem and changed by IntoElem and
 * OutOfElem, and GetChildData decodes the current child's text. The last two tests push the record
 * store well past its first size and then reuse the same object for a second document.
 */
#include "client/directory/XmlDoc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// error is the exact text GetError returns, and it is empty when the document is well-formed.
struct ParseCase {
    const char* name;
    std::string doc;
    bool wellFormed;
    std::string error;
};

class XmlDocParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(XmlDocParseTest, ReportsWellFormednessAndTheFirstError) {
    CXmlDoc doc;
    EXPECT_EQ(doc.SetDoc(GetParam().doc.c_str()), GetParam().wellFormed);
    EXPECT_EQ(doc.GetError(), GetParam().error);
}

// Offsets count bytes from the start of the text to the tag's '<'. The mismatch message gives the
// end tag's offset one byte later: in inner_not_ended, "</a>" begins at 6 and is reported at 7. A
// root-sibling error replaces any earlier error, as two_roots_beat_a_deeper_error shows.
INSTANTIATE_TEST_SUITE_P(
    Documents, XmlDocParseTest,
    testing::Values(
        ParseCase{"empty", "", false, "Empty document"},
        ParseCase{"only_comment", "<!-- nothing -->", false, "No root element"},
        ParseCase{"only_text", "hello", false, "No root element"},
        ParseCase{"two_roots", "<a/><b/>", false, "Root element has sibling"},
        ParseCase{"two_roots_beat_a_deeper_error", "<a><x></a><b/>", false, "Root element has sibling"},
        ParseCase{
            "prolog_and_trailer",
            "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n<!-- c -->\n<!DOCTYPE r [\n <!ELEMENT r ANY>\n "
            "<!ATTLIST r a CDATA #IMPLIED>\n <!-- in > subset -->\n]>\n<r a='1'>x</r>\n<?pi tail?>\n",
            true, ""},
        ParseCase{"quoted_gt", "<r a=\"x>y\" b='>'><c/></r>", true, ""},
        ParseCase{"korean_names", "<\xc7\xd1><\xb1\xdb>\xb0\xa1</\xb1\xdb></\xc7\xd1>", true, ""},
        ParseCase{"unmatched_end", "<a></b></a>", false, "No start tag for end tag 'b' at offset 3"},
        ParseCase{"inner_not_ended", "<a><b></a>", false,
                  "End tag 'a' at offset 7 does not match start tag 'b' at offset 3"},
        ParseCase{"not_ended", "<a>", false, "Element 'a' at offset 0 not ended"},
        // b is closed first (recording its error); then a, whose child b becomes its sibling.
        ParseCase{"not_ended_nested", "<a><b>", false, "Root element has sibling"},
        ParseCase{"not_ended_inner", "<r/><a><b>", false, "Root element has sibling"},
        ParseCase{"bad_name_char", "<a>< b/></a>", false, "Incorrect tag name character at offset 3"},
        ParseCase{"bad_bang", "<a><!x></a>", false, "Incorrect ! tag at offset 3"},
        ParseCase{"bad_comment", "<a><!-x></a>", false, "Incorrect comment tag at offset 3"},
        ParseCase{"bad_cdata", "<a><![x></a>", false, "Incorrect tag at offset 3"},
        ParseCase{"open_tag", "<a><b", false, "Element tag at offset 3 unterminated"},
        ParseCase{"open_end_tag", "<a></a", false, "Element end tag at offset 3 unterminated"},
        ParseCase{"open_comment", "<a/><!-- x", false, "Comment at offset 4 unterminated"},
        ParseCase{"open_cdata", "<a><![CDATA[ x", false, "CDATA Section at offset 3 unterminated"},
        ParseCase{"open_pi", "<a/><?pi x", false, "Processing instruction at offset 4 unterminated"},
        ParseCase{"open_doctype", "<a/><!DOCTYPE a [", false, "Doctype at offset 4 unterminated"},
        ParseCase{"open_bang", "<a/><!", false, "tag at offset 4 unterminated"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Before any SetDoc the object already reports an empty document, and a null text is not
// well-formed.
TEST(XmlDoc, ConstructorLeavesAnEmptyDocument) {
    CXmlDoc doc;
    EXPECT_EQ(doc.GetError(), "Empty document");
    EXPECT_FALSE(doc.FindElem());
    EXPECT_FALSE(doc.SetDoc(nullptr));
}

// start and length are byte offsets into the text given to SetDoc, and record 0 spans the whole
// text.
TEST(XmlDoc, RecordsPointIntoTheText) {
    CXmlDoc doc;
    const std::string text = "<r><a x='1'>t</a><b/><c></c></r>";
    ASSERT_TRUE(doc.SetDoc(text.c_str()));
    ASSERT_EQ(doc.ElementCount(), 5); // record 0 and four elements
    const XmlElem& root = doc.Elem(0);
    EXPECT_EQ(root.length, static_cast<int>(text.size()));
    EXPECT_EQ(root.child, 1);
    const XmlElem& r = doc.Elem(1);
    EXPECT_EQ(r.start, 0);
    EXPECT_EQ(r.length, static_cast<int>(text.size()));
    EXPECT_EQ(r.StartTagLength(), 3);
    EXPECT_EQ(r.EndTagLength(), 4);
    EXPECT_EQ(r.child, 2);
    const XmlElem& a = doc.Elem(2);
    // "<a x='1'>" is 9 bytes, and the element's length of 14 is 9 + 1 for "t" + 4 for "</a>".
    EXPECT_EQ(a.StartTagLength(), 9);
    EXPECT_EQ(a.length, 14);
    // The low 16 bits of flags hold the depth: a was opened with only r open, so 1.
    EXPECT_EQ(a.flags & 0xFFFF, 1u);
    EXPECT_TRUE(a.flags & CXmlDoc::kElemFirstChild);
    EXPECT_EQ(a.prev, 4); // the first child names the last one
    EXPECT_EQ(a.next, 3);
    const XmlElem& b = doc.Elem(3);
    // "<b/>" is complete in its four bytes and has no end tag.
    EXPECT_EQ(b.length, 4);
    EXPECT_EQ(b.EndTagLength(), 0);
    EXPECT_EQ(b.prev, 2);
    EXPECT_EQ(doc.Elem(4).next, 0);
}

TEST(XmlDoc, ElementWithoutEndTagLetsItsChildrenFollowIt) {
    CXmlDoc doc;
    EXPECT_FALSE(doc.SetDoc("<a><b><c>1</c><d/></a>"));
    // b was not ended: c and d become its following siblings under a.
    const XmlElem& b = doc.Elem(2);
    EXPECT_TRUE(b.flags & CXmlDoc::kElemNoEnd);
    EXPECT_EQ(b.child, 0);
    EXPECT_EQ(b.length, b.StartTagLength());
    EXPECT_EQ(b.next, 3);
    EXPECT_EQ(doc.Elem(3).parent, 1);
    EXPECT_EQ(doc.Elem(4).parent, 1);
    // b is a's first child, so b.prev names a's last child d, and d ends the next chain.
    EXPECT_EQ(doc.Elem(b.prev).next, 0);
    EXPECT_EQ(b.prev, 4);
    EXPECT_TRUE(doc.FindChildElem("b"));
    // c is reached after b because it now follows b under a.
    EXPECT_TRUE(doc.FindChildElem("c"));
    CString data;
    EXPECT_TRUE(doc.FindChildData("d", data));
    // The ill-formed mark is kept in record 0's flags.
    EXPECT_TRUE(doc.Elem(0).flags & CXmlDoc::kDocIllFormed);
}

// "</x>" matches nothing and marks the current element b bad. "</a>" then closes b as not ended,
// and the flag moves to a.
TEST(XmlDoc, BadMarkupFlagMovesToTheParentOfAnUnendedElement) {
    CXmlDoc doc;
    EXPECT_FALSE(doc.SetDoc("<a><b></x></a>"));
    EXPECT_FALSE(doc.Elem(2).flags & CXmlDoc::kElemBadMarkup);
    EXPECT_TRUE(doc.Elem(1).flags & CXmlDoc::kElemBadMarkup);
}

TEST(XmlDoc, CursorWalksChildrenInOrderAndOnlyForward) {
    CXmlDoc doc;
    // After SetDoc the root r is current and no child is chosen yet, so each FindChildElem
    // searches forward from the last child found.
    ASSERT_TRUE(doc.SetDoc("<r><x/><b>1</b><x/><b>2</b></r>"));
    EXPECT_TRUE(doc.FindChildElem("b"));
    EXPECT_EQ(doc.GetChildData(), "1");
    EXPECT_TRUE(doc.FindChildElem("b"));
    EXPECT_EQ(doc.GetChildData(), "2");
    EXPECT_FALSE(doc.FindChildElem("b"));
    EXPECT_FALSE(doc.FindChildElem("x")); // the x elements come before the current child
    EXPECT_EQ(doc.GetChildData(), "2");   // a failed search changes nothing
}

TEST(XmlDoc, NamesMatchCaseSensitivelyAndAsWholeNames) {
    CXmlDoc doc;
    // Records are 0 for the document, 1 for r, then DataRow 2, data 3, datarows 4, datarow 5. Only
    // 5 matches, because case counts and "datarows" only shares a prefix.
    ASSERT_TRUE(doc.SetDoc("<r><DataRow/><data/><datarows/><datarow/></r>"));
    EXPECT_TRUE(doc.FindChildElem("datarow"));
    EXPECT_EQ(doc.GetChild(), 5);
}

// IntoElem makes the current child the current element and leaves it with no child chosen.
// OutOfElem steps back up and makes the element just left the current child, so the next search
// continues after it.
TEST(XmlDoc, IntoAndOutOfElem) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.SetDoc("<r><row><n>a</n></row><row><n>b</n></row></r>"));
    EXPECT_FALSE(doc.IntoElem()); // nothing current yet
    EXPECT_FALSE(doc.OutOfElem());
    ASSERT_TRUE(doc.FindChildElem("row"));
    ASSERT_TRUE(doc.IntoElem());
    EXPECT_EQ(doc.GetParent(), 1);
    EXPECT_EQ(doc.GetCurrent(), 2);
    EXPECT_EQ(doc.GetChild(), 0);
    CString n;
    ASSERT_TRUE(doc.FindChildData("n", n));
    EXPECT_EQ(n, "a");
    ASSERT_TRUE(doc.OutOfElem());
    EXPECT_EQ(doc.GetCurrent(), 1);
    EXPECT_EQ(doc.GetChild(), 2);
    ASSERT_TRUE(doc.FindChildElem("row"));
    ASSERT_TRUE(doc.IntoElem());
    ASSERT_TRUE(doc.FindChildData("n", n));
    EXPECT_EQ(n, "b");
}

struct DataCase {
    const char* name;
    std::string content; // inside <r><d>...</d></r>
    std::string data;
};

class XmlDocDataTest : public testing::TestWithParam<DataCase> {};

// SetDoc's result is not checked; only the decoded data of d matters here.
TEST_P(XmlDocDataTest, DecodesText) {
    CXmlDoc doc;
    doc.SetDoc(("<r><d>" + GetParam().content + "</d></r>").c_str());
    ASSERT_TRUE(doc.FindChildElem("d"));
    EXPECT_EQ(doc.GetChildData(), GetParam().data);
}

// Unknown names, a zero value, a reference with no digits, one with too many digits and one cut
// off at the end are all kept as written. Values above 127 come out as UTF-8 from their low 16
// bits, so 0x1D55C is encoded as 0xD55C. A negative value keeps its low byte: -191 is 65 modulo
// 256, which gives "A". Whitespace-only text between CDATA sections is dropped.
INSTANTIATE_TEST_SUITE_P(
    Content, XmlDocDataTest,
    testing::Values(DataCase{"plain", "vpn1.quorilan.co.kr", "vpn1.quorilan.co.kr"},
                    DataCase{"named", "&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
                    DataCase{"numeric", "&#65;&#x42;", "AB"}, DataCase{"unknown_name", "&foo;", "&foo;"},
                    DataCase{"zero_kept", "&#0;", "&#0;"}, DataCase{"no_digits_kept", "&#x;", "&#x;"},
                    DataCase{"too_long_kept", "&#000000065;", "&#000000065;"},
                    DataCase{"seven_digits", "&#0000065;", "A"}, DataCase{"two_bytes", "&#233;", "\xc3\xa9"},
                    DataCase{"three_bytes", "&#xD55C;", "\xed\x95\x9c"},
                    DataCase{"low_16_bits", "&#x1D55C;", "\xed\x95\x9c"},
                    DataCase{"negative_low_byte", "&#-191;", "A"},
                    DataCase{"entity_cut_at_end", "a&am", "a&am"},
                    DataCase{"cp949_bytes_kept", "\xbc\xad\xbf\xef", "\xbc\xad\xbf\xef"},
                    DataCase{"text_and_cdata", "a&amp;b <![CDATA[<&amp;>]]> c", "a&b <&amp;> c"},
                    DataCase{"whitespace_nodes_dropped", "<![CDATA[x]]>\n  <![CDATA[y]]>", "xy"},
                    DataCase{"comment_skipped", "a<!-- c -->b", "ab"}, DataCase{"gt_in_text", "a>b", "a>b"},
                    DataCase{"empty", "", ""}),
    [](const testing::TestParamInfo<DataCase>& info) { return std::string(info.param.name); });

// Data is given only for text content: an empty tag gives "", and so does an element with element
// children.
TEST(XmlDoc, NoDataForEmptyTagsOrElementsWithChildren) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.SetDoc("<r><e/><p>t<c/>u</p></r>"));
    ASSERT_TRUE(doc.FindChildElem("e"));
    EXPECT_EQ(doc.GetChildData(), "");
    ASSERT_TRUE(doc.FindChildElem("p"));
    EXPECT_EQ(doc.GetChildData(), "");
}

TEST(XmlDoc, FindChildDataStopsAtAZeroByte) {
    CXmlDoc doc;
    // -256 is 0 modulo 256, so the reference decodes to a zero byte.
    ASSERT_TRUE(doc.SetDoc("<r><d>a&#-256;b</d></r>")); // a negative value gives its low byte
    CString data;
    ASSERT_TRUE(doc.FindChildData("d", data));
    // The data comes back as a C string and ends at that zero byte, leaving "a".
    EXPECT_EQ(data, "a");
}

// 200,000 rows need several pages of element records; every row keeps its data and its place.
TEST(XmlDoc, LargeDocumentKeepsEveryRowAcrossTheStoresGrowth) {
    std::string text = "<r>";
    const int kRows = 200000;
    for (int i = 0; i < kRows; ++i)
        text += "<i>" + std::to_string(i) + "</i>";
    text += "<last>end</last></r>";
    CXmlDoc doc;
    ASSERT_TRUE(doc.SetDoc(text.c_str()));
    EXPECT_EQ(doc.ElementCount(), 200003); // the document, <r>, the rows and <last>
    int seen = 0;
    bool inOrder = true;
    while (doc.FindChildElem("i")) {
        // Rows are spot-checked at both ends and around 65536 and twice that, besides the in-order
        // check over every row.
        if (seen == 0 || seen == 65535 || seen == 65536 || seen == 131072 || seen == kRows - 1) {
            EXPECT_EQ(doc.GetChildData(), std::to_string(seen));
        }
        // One flag collects the order check so a fault does not produce 200,000 failures.
        inOrder = inOrder && doc.GetChildData() == std::to_string(seen);
        ++seen;
    }
    EXPECT_EQ(seen, kRows);
    EXPECT_TRUE(inOrder);
    ASSERT_TRUE(doc.FindChildElem("last"));
    EXPECT_EQ(doc.GetChildData(), "end");
    // A second, small document in the same object: nothing of the first one remains.
    ASSERT_TRUE(doc.SetDoc("<small><i>7</i></small>"));
    EXPECT_EQ(doc.ElementCount(), 3);
    ASSERT_TRUE(doc.FindChildElem("i"));
    EXPECT_EQ(doc.GetChildData(), "7");
    // The second document has only one i, so a second search fails.
    EXPECT_FALSE(doc.FindChildElem("i"));
}

// Tiny elements in little text: far more elements than the size of the text suggests.
TEST(XmlDoc, DenseDocumentOutgrowsItsFirstEstimate) {
    std::string text = "<r>";
    for (int i = 0; i < 30000; ++i)
        text += "<a/>";
    text += "<b>x</b></r>";
    CXmlDoc doc;
    ASSERT_TRUE(doc.SetDoc(text.c_str()));
    // Record 0, r, the 30,000 a elements and b.
    EXPECT_EQ(doc.ElementCount(), 30003);
    int count = 0;
    while (doc.FindChildElem("a"))
        ++count;
    EXPECT_EQ(count, 30000);
    ASSERT_TRUE(doc.FindChildElem("b"));
    EXPECT_EQ(doc.GetChildData(), "x");
}

} // namespace
