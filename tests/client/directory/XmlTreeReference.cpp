/*
 * Builds the element records CXmlDoc should produce, by feeding each node from ScanNode to a
 * Builder. The Builder keeps a stack of open elements with their names and links each new element
 * in as the last child of the current parent. An end tag is matched against the stack from the
 * innermost outward; any elements inside the match are closed as not ended, and their children
 * move up to follow them. The constructor then adds the document-level errors and the
 * well-formedness result, and Compare reports the first place where a CXmlDoc disagrees.
 */
#include "tests/client/directory/XmlTreeReference.h"

#include "client/directory/XmlScanner.h"

#include <cstdio>

namespace {

const uint32_t kFirstChild = CXmlDoc::kElemFirstChild;
const uint32_t kNoEnd = CXmlDoc::kElemNoEnd;
const uint32_t kBad = CXmlDoc::kElemBadMarkup;
const uint32_t kIllFormed = CXmlDoc::kDocIllFormed;

// An element still waiting for its end tag, with its name kept for matching end tags.
struct Open {
    int elem;
    std::string name;
};

// Writes into the caller's record vector and error string. m_parent is where new elements attach,
// m_current receives bad-markup flags, and m_first is the first top-level element, with 0 meaning
// none because record 0 is the document.
class Builder {
public:
    Builder(const std::string& doc, std::vector<XmlElem>& elems, std::string& error)
        : m_doc(doc), m_elems(elems), m_error(error) {}

    // Only start tags, end tags, errors and the end of the document change the tree; every other
    // node type is passed over.
    int Run() {
        XmlToken token;
        token.text = m_doc.data();
        token.length = static_cast<int>(m_doc.size());
        XmlNode node;
        for (;;) {
            int type = ScanNode(token, node);
            if (type == xml::kNodeElement) {
                Start(node);
            } else if (type == xml::kNodeEndTag) {
                // The end tag's name is the token's inclusive left to right range of the text.
                End(m_doc.substr(static_cast<size_t>(token.left),
                                 static_cast<size_t>(token.right - token.left + 1)),
                    node);
            } else if (type == xml::kNodeError) {
                // A scanner error marks the document ill-formed, marks the current element bad,
                // and keeps node.meta as the message if no error came before.
                m_elems[0].flags |= kIllFormed;
                m_elems[static_cast<size_t>(m_current)].flags |= kBad;
                Error(node.meta);
            } else if (type == xml::kNodeEndOfDoc) {
                // Open elements are closed innermost first, and only the first of their "not
                // ended" errors can be kept.
                while (!m_stack.empty())
                    CloseNotEnded(nullptr, 0);
                return m_first;
            }
        }
    }

private:
    // Callers must take a reference only after any push_back, since push_back may move the
    // records; Start fetches the parent after appending for this reason.
    XmlElem& E(int i) { return m_elems[static_cast<size_t>(i)]; }

    // The first error wins, and later ones are dropped.
    void Error(const std::string& text) {
        if (m_error.empty())
            m_error = text;
    }

    // Fills the format from a, b, c, d in that order; arguments the format does not use are
    // ignored, and the result is cut at 4095 bytes.
    static std::string Format(const char* format, const std::string& a, int b, const std::string& c = "",
                              int d = 0) {
        char buffer[4096];
        snprintf(buffer, sizeof buffer, format, a.c_str(), b, c.c_str(), d);
        return buffer;
    }

    // The first child gets kFirstChild and a prev that names itself. A later child takes the old
    // last child as its prev, becomes that child's next, and becomes the first child's new prev.
    void Start(const XmlNode& node) {
        int e = static_cast<int>(m_elems.size());
        m_elems.push_back(XmlElem{});
        if (!m_first)
            m_first = e;
        XmlElem& p = E(m_parent);
        // The depth is the number of open elements, kept in the low 16 bits.
        uint32_t flags = static_cast<uint32_t>(m_stack.size()) & 0xFFFF;
        int prev = e;
        if (!p.child) {
            p.child = e;
            flags |= kFirstChild;
        } else {
            prev = E(p.child).prev;
            E(prev).next = e;
            E(p.child).prev = e;
        }
        E(e) = XmlElem{node.start, 0, 0, flags, m_parent, 0, 0, prev};
        E(e).SetStartTagLength(node.length);
        if (node.length > 0x3FFFFF) {
            E(e).flags |= kBad;
            m_elems[0].flags |= kIllFormed;
            Error(Format("%s at offset %d too long", "Element tag", node.start));
        }
        // An empty-element tag is complete: its length is its tag, it is not pushed, and the
        // parent stays current.
        if (node.nodeFlags & xml::kNodeEmptyElement) {
            E(e).length = node.length;
            m_current = m_parent;
        } else {
            m_stack.push_back(Open{e, node.meta});
            m_parent = m_current = e;
        }
    }

    // Searches the stack from the innermost element outward and stops at the first name match. For
    // "<a><b></a>", a matches at index 0, so b is closed as not ended with "</a>"'s offset 6 + 1 =
    // 7.
    void End(const std::string& name, const XmlNode& node) {
        int match = -1;
        for (int i = static_cast<int>(m_stack.size()) - 1; i >= 0 && match < 0; --i) {
            const std::string& open = m_stack[static_cast<size_t>(i)].name;
            if (XmlNameMatches(name.data(), static_cast<int>(name.size()), open.data(),
                               static_cast<int>(open.size())))
                match = i;
        }
        // With no match the stack stays as it is, and only the document and the current element
        // are marked.
        if (match < 0) {
            m_elems[0].flags |= kIllFormed;
            E(m_current).flags |= kBad;
            Error(Format("No start tag for end tag '%s' at offset %d", name, node.start));
            return;
        }
        int m = m_stack[static_cast<size_t>(match)].elem;
        // The length runs from the start tag's '<' to the end of the end tag.
        E(m).length = node.start - E(m).start + node.length;
        E(m).SetEndTagLength(node.length);
        if (node.length > 0x3FF) {
            E(m).flags |= kBad;
            m_elems[0].flags |= kIllFormed;
            Error(Format("%s at offset %d too long", "Element end tag", node.start));
        }
        // Each call pops one inner element, so afterwards the match is on top and pop_back removes
        // it.
        while (static_cast<int>(m_stack.size()) - 1 > match)
            CloseNotEnded(name.c_str(), node.start + 1);
        m_stack.pop_back();
        m_parent = m_current = E(m).parent;
    }

    // Shrinks x to its start tag, moves its children to follow it under its parent, and passes its
    // bad flag up.
    void CloseNotEnded(const char* endTag, int endOffset) {
        int x = m_stack.back().elem;
        if (endTag)
            Error(Format("End tag '%s' at offset %d does not match start tag '%s' at offset %d", endTag,
                         endOffset, m_stack.back().name, E(x).start));
        else
            Error(Format("Element '%s' at offset %d not ended", m_stack.back().name, E(x).start));
        m_elems[0].flags |= kIllFormed;
        E(x).SetEndTagLength(0);
        E(x).length = E(x).StartTagLength();
        E(x).flags |= kNoEnd;
        int up = E(x).parent;
        // Each child in turn: re-parented and chained after the one before.
        int after = x;
        // x is its parent's last child, since while x is open every new element goes under it, so
        // chaining the children after x keeps the parent's list in document order. The first
        // child's prev is updated each time, because the child just moved is now the last one.
        for (int c = E(x).child; c;) {
            int next = E(c).next;
            E(c).parent = up;
            E(c).flags &= ~kFirstChild;
            E(after).next = c;
            E(c).prev = after;
            E(c).next = 0;
            E(E(up).child).prev = c;
            after = c;
            c = next;
        }
        E(x).child = 0;
        // The bad flag moves to the parent so it stays on an element whose extent still covers the
        // bad markup.
        if (E(x).flags & kBad) {
            E(x).flags &= ~kBad;
            E(up).flags |= kBad;
        }
        m_stack.pop_back();
        m_parent = m_current = up;
    }

    const std::string& m_doc;
    std::vector<XmlElem>& m_elems;
    std::string& m_error;
    std::vector<Open> m_stack;
    int m_parent = 0;
    int m_current = 0;
    int m_first = 0;
};

} // namespace

// Record 0 is pushed first so that index 0 can mean "none" in every link. An empty text stops at
// once with wellFormed left false.
XmlTreeReference::XmlTreeReference(const std::string& doc) {
    elems.push_back(XmlElem{});
    if (doc.empty()) {
        error = "Empty document";
        return;
    }
    int first = Builder(doc, elems, error).Run();
    elems[0].length = static_cast<int>(doc.size());
    // These root errors are assigned directly, so they replace any error the Builder kept.
    if (!first)
        error = "No root element";
    else if (elems[static_cast<size_t>(first)].next)
        error = "Root element has sibling";
    // The document is well-formed only when nothing marked it ill-formed and it has exactly one
    // top-level element.
    wellFormed =
        !(elems[0].flags & kIllFormed) && elems[0].child && !elems[static_cast<size_t>(elems[0].child)].next;
}

// Compares well-formedness, then the error text, then the record count, then each record field by
// field, and describes only the first difference found.
std::string XmlTreeReference::Compare(const CXmlDoc& doc, bool docWellFormed) const {
    char buffer[256];
    if (docWellFormed != wellFormed)
        return std::string("well-formed: ") + (docWellFormed ? "true" : "false");
    if (doc.GetError() != error)
        return "error: '" + doc.GetError() + "' instead of '" + error + "'";
    if (doc.ElementCount() != static_cast<int>(elems.size())) {
        snprintf(buffer, sizeof buffer, "%d records instead of %zu", doc.ElementCount(), elems.size());
        return buffer;
    }
    for (size_t i = 0; i < elems.size(); ++i) {
        const XmlElem& a = doc.Elem(static_cast<int>(i));
        const XmlElem& b = elems[i];
        if (a.start != b.start || a.length != b.length || a.tagLengths != b.tagLengths ||
            a.flags != b.flags || a.parent != b.parent || a.child != b.child || a.next != b.next ||
            a.prev != b.prev) {
            snprintf(buffer, sizeof buffer,
                     "record %zu: {%d %d %x %x p%d c%d n%d v%d} instead of {%d %d %x %x p%d c%d n%d v%d}", i,
                     a.start, a.length, a.tagLengths, a.flags, a.parent, a.child, a.next, a.prev, b.start,
                     b.length, b.tagLengths, b.flags, b.parent, b.child, b.next, b.prev);
            return buffer;
        }
    }
    return std::string();
}
