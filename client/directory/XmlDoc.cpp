/*
 * Parses an XML text in one pass into a store of fixed-size element records, then serves a cursor
 * over them. Parse sizes the store, and ParseElements hops from "<" to "<". Start and end tags go
 * to AddElement and EndElement, and other markup goes to the node scanner, while a stack of open
 * tags in ParseState tracks nesting. Tags left open or ended out of order are closed by
 * CloseNotEnded. Records live in pages of 65536 found by index, record 0 stands for the document,
 * and every link between records is an index. The cursor fields set through SetPos are what
 * FindElem, FindChildElem, IntoElem, OutOfElem and GetData read.
 */
#include "client/directory/XmlDoc.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The largest lengths the 22-bit start-tag field and the 10-bit end-tag field of
// XmlElem::tagLengths can hold.
const int kMaxStartTag = 0x3FFFFF;
const int kMaxEndTag = 0x3FF;

// Sizes the buffer for both strings plus 64 bytes for the numbers and the format's own text, then
// trims it to the length snprintf reports, or to nothing when it reports an error.
std::string FormatText(const char* format, const char* a, int b, const char* c = nullptr, int d = 0) {
    std::string out(strlen(format) + strlen(a) + (c ? strlen(c) : 0) + 64, '\0');
    int n = c ? snprintf(out.data(), out.size(), format, a, b, c, d)
              : snprintf(out.data(), out.size(), format, a, b);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// Counts occurrences of byte in the first length bytes, 16 at a step with SSE2 and the rest one by
// one; for length 40, one SSE2 round covers 32 bytes and the last 8 go through the plain loop.
size_t CountByte(const char* text, size_t length, char byte) {
    size_t count = 0, i = 0;
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(byte);
    while (length - i >= 16) {
        // Byte lanes count up to 255 matches before they are summed.
        size_t blocks = (length - i) / 16;
        blocks = blocks < 255 ? blocks : 255;
        __m128i lanes = _mm_setzero_si128();
        for (size_t b = 0; b < blocks; ++b, i += 16) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            // A matching byte compares to all-ones, that is -1, so subtracting the comparison adds
            // one to that byte's lane.
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(chunk, needle));
        }
        // The sum of absolute differences against zero adds the 16 lane counts into two 64-bit
        // halves, which are read out and added.
        __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < length; ++i)
        count += text[i] == byte;
    return count;
}

// A message longer than the 80-byte buffer is cut short by snprintf.
std::string TooLong(const char* kind, int offset) {
    char buffer[80];
    snprintf(buffer, sizeof buffer, "%s at offset %d too long", kind, offset);
    return buffer;
}

} // namespace

// Parsing the empty text leaves a store with record 0 and the error "Empty document", so a fresh
// object answers queries before any SetDoc.
CXmlDoc::CXmlDoc() {
    Parse();
}

CXmlDoc::~CXmlDoc() {
    if (m_pages) {
        // Each slot up to m_nPageSlots is deleted: ResizeStore value-initialises the slot array,
        // so slots without a page hold null.
        for (int i = 0; i < m_nPageSlots; ++i)
            delete[] m_pages[i];
        delete[] m_pages;
    }
}

bool CXmlDoc::SetDoc(LPCSTR text) {
    m_strDoc = text ? text : "";
    // SetError keeps only the first message, so the old one must be cleared before the new parse.
    m_strError.clear();
    Parse();
    return IsWellFormed();
}

bool CXmlDoc::IsWellFormed() const {
    // Record 0 stands for the document; well-formed means it has no ill-formed flag and exactly
    // one top-level element, whose record has no next sibling.
    if (!m_pages || (Elem(0).flags & kDocIllFormed) || !Elem(0).child)
        return false;
    return Elem(Elem(0).child).next == 0;
}

// Pages before the last are full; the last holds what the capacity needs. Records keep their indexes.
bool CXmlDoc::ResizeStore(int capacity) {
    // Only grows: a store kept from an earlier document is reused as it is.
    if (capacity <= m_nCapacity)
        return true;
    // -1 when the store is empty, so the page loop below starts at page 0.
    int oldLastPage = m_nCapacity > 0 ? (m_nCapacity - 1) >> kPageBits : -1;
    int newLastPage = (capacity - 1) >> kPageBits;
    if (newLastPage >= m_nPageSlots) {
        // The slot array grows to about twice the pages needed, plus 4, so adding pages one by one
        // seldom copies it.
        int slots = 2 * newLastPage + 4;
        XmlElem** pages = new (std::nothrow) XmlElem*[slots]();
        if (!pages)
            return false;
        for (int i = 0; i < m_nPageSlots; ++i)
            pages[i] = m_pages[i];
        delete[] m_pages;
        m_pages = pages;
        m_nPageSlots = slots;
    }
    // Growing capacity 100 to 70000 enlarges page 0 from 100 to 65536 records, copying them, and
    // creates page 1 with 4464; any pages between the old and new last ones are created full.
    for (int page = oldLastPage < 0 ? 0 : oldLastPage; page <= newLastPage; ++page) {
        int oldSize = page == oldLastPage ? m_nCapacity - (page << kPageBits) : 0;
        int newSize = page == newLastPage ? capacity - (page << kPageBits) : kPageSize;
        if (newSize == oldSize)
            continue;
        XmlElem* records = new (std::nothrow) XmlElem[newSize];
        if (!records)
            return false;
        if (oldSize > 0)
            memcpy(records, m_pages[page], sizeof(XmlElem) * static_cast<size_t>(oldSize));
        delete[] m_pages[page];
        m_pages[page] = records;
        // Capacity advances page by page, so a failed allocation leaves it describing exactly the
        // pages that exist.
        m_nCapacity = (page << kPageBits) + newSize;
    }
    return true;
}

bool CXmlDoc::GrowStore() {
    // Asks for half again the records in use, but no further than the end of the page after the
    // current last one: at a capacity of 65536 that limit is 131072, so 98304 is asked for.
    long long wanted = static_cast<long long>(m_iPosFree) + m_iPosFree / 2;
    long long limit = (static_cast<long long>((m_nCapacity - 1) >> kPageBits) + 2) << kPageBits;
    if (wanted > limit)
        wanted = limit;
    if (wanted > INT_MAX)
        wanted = INT_MAX;
    // False when no growth is possible, as at INT_MAX; AddElement then reports being out of
    // memory.
    if (wanted <= m_iPosFree)
        return false;
    return ResizeStore(static_cast<int>(wanted));
}

void CXmlDoc::SetError(const std::string& text) {
    if (m_strError.empty())
        m_strError = text;
}

void CXmlDoc::SetPos(int parent, int current, int child) {
    m_iPosParent = parent;
    m_iPosCurrent = current;
    m_iPosChild = child;
    // Node type 1 means the cursor is on an element, 0 that it is above the root.
    m_nNodeType = current ? 1 : 0;
    m_nNodeOffset = 0;
    m_nNodeLength = 0;
}

void CXmlDoc::Parse() {
    SetPos(0, 0, 0);
    m_iPosFree = 1;
    // The least store: one record per 64 bytes of text plus 8, so 23 for a text of 1000 bytes.
    long long wanted = static_cast<long long>(m_strDoc.size()) / 64 + 8;
    if (m_strDoc.size() < static_cast<size_t>(INT_MAX)) {
        // Every element starts at a "<": room for them all up front spares copying the last page as
        // it grows. A text of mostly "<" is bounded, as its elements need a few bytes each.
        long long likely = static_cast<long long>(CountByte(m_strDoc.data(), m_strDoc.size(), '<')) + 1;
        // With 1000 bytes and 30 "<", likely is 31, under the bound of 258, so 31 records are
        // reserved; this result goes unchecked, as the call below demands only the smaller
        // baseline.
        long long bound = static_cast<long long>(m_strDoc.size()) / 4 + 8;
        likely = likely < bound ? likely : bound;
        if (likely > wanted)
            ResizeStore(static_cast<int>(likely));
    }
    if (m_strDoc.size() >= static_cast<size_t>(INT_MAX) || !ResizeStore(static_cast<int>(wanted))) {
        // Offsets are 32-bit: a document this large cannot be indexed.
        if (m_pages && m_nCapacity > 0) {
            // Only record 0 is reset, and m_iPosFree is already 1, so no element of an earlier
            // parse stays reachable.
            memset(&ElemAt(0), 0, sizeof(XmlElem));
            ElemAt(0).flags = kDocIllFormed;
        }
        m_strError = "Document too large";
        return;
    }
    // Record 0 starts with no children and no flags before elements are attached under it.
    memset(&ElemAt(0), 0, sizeof(XmlElem));
    if (m_strDoc.empty()) {
        m_strError = "Empty document";
    } else {
        int first = ParseElements();
        // Record 0 spans the whole text.
        ElemAt(0).length = static_cast<int>(m_strDoc.size());
        if (!first)
            m_strError = "No root element";
        else if (Elem(first).next)
            m_strError = "Root element has sibling";
    }
    // Leaves the cursor above the root, so FindElem moves to the first top-level element.
    SetPos(0, 0, 0);
}

// Closes the innermost open element as not ended: its children become its following siblings.
std::string CXmlDoc::OpenTagName(const OpenTag& tag) const {
    // nameStart lies just past the "<"; the name is copied out of the document.
    return std::string(m_strDoc.data() + tag.nameStart, static_cast<size_t>(tag.nameLength));
}

void CXmlDoc::CloseNotEnded(ParseState& s, const char* endTagName, int endTagOffset) {
    const std::vector<OpenTag>& stack = s.stack;
    // Needs at least one open tag; the element closed is always the innermost, at the stack's top.
    int x = stack.back().elem;
    XmlElem& e = ElemAt(x);
    // Only the first problem gets a message, but every call still marks the tree.
    if (m_strError.empty()) {
        if (endTagName)
            m_strError = FormatText("End tag '%s' at offset %d does not match start tag '%s' at offset %d",
                                    endTagName, endTagOffset, OpenTagName(stack.back()).c_str(), e.start);
        else
            m_strError =
                FormatText("Element '%s' at offset %d not ended", OpenTagName(stack.back()).c_str(), e.start);
    }
    ElemAt(0).flags |= kDocIllFormed;
    // The element shrinks to its start tag, with an end tag length of 0.
    e.SetEndTagLength(0);
    e.length = e.StartTagLength();
    e.flags |= kElemNoEnd;
    int up = e.parent;
    if (e.child) {
        // x is the last child of its parent while it is open, so its children follow it as they are.
        // Their parent fields are set once, after the parse: one by one here, nesting that never
        // ends would cost the square of its depth.
        int firstChild = e.child;
        XmlElem& first = ElemAt(firstChild);
        // Before it is repointed to x, the first child's prev names the last child.
        int last = first.prev;
        first.flags &= ~kElemFirstChild;
        first.prev = x;
        e.next = firstChild;
        // With parent P holding A and x, and x holding c1 and c2, P's list becomes A, x, c1, c2,
        // and A.prev names c2.
        ElemAt(ElemAt(up).child).prev = last;
        e.child = 0;
        s.reparented = true;
    }
    if (ElemAt(x).flags & kElemBadMarkup) {
        ElemAt(x).flags &= ~kElemBadMarkup;
        ElemAt(up).flags |= kElemBadMarkup;
    }
    s.Pop();
    // The parent becomes the place for the next element, and the depth counts one open tag fewer.
    s.parent = s.current = up;
    --s.depth;
}

namespace {

// Bytes that stop a name, plus the terminating zero (the text holds none of its own).
struct ByteSet {
    // A 256-entry lookup table indexed by the byte's unsigned value.
    bool table[256] = {};
    ByteSet(std::initializer_list<unsigned char> bytes) {
        for (unsigned char c : bytes)
            table[c] = true;
    }
    bool operator[](char c) const { return table[static_cast<unsigned char>(c)]; }
};
const ByteSet kNameStop{' ', '\t', '\n', '\r', '/', '>', '\0'};
// The fast scan of a start tag stops at its ">" or at a quote, from which StartTagEnd tracks
// quoting.
const ByteSet kTagStop{'>', '"', '\'', '\0'};

bool IsBlankByte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool StartsElementName(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    // As unsigned, every byte from 0x61 up passes, lowercase ASCII and non-ASCII alike, besides
    // "A" to "Z", "_" and ":"; digits, "!" and "?" do not, which sends such markup to the node
    // scanner.
    return (u >= 'A' && u <= 'Z') || u >= 0x61 || u == '_' || u == ':';
}

// The first "<" from `pos` on, or null. Mostly it is near: a few bytes are looked at before a search
// call pays off.
const char* NextLessThan(const char* doc, int length, int pos) {
    // Up to 8 bytes are checked inline; memchr searches the rest.
    for (int stop = pos + 8 < length ? pos + 8 : length; pos < stop; ++pos)
        if (doc[pos] == '<')
            return doc + pos;
    return pos < length ? static_cast<const char*>(memchr(doc + pos, '<', static_cast<size_t>(length - pos)))
                        : nullptr;
}

// Where a name starting at `pos` ends: the first byte of kNameStop (the text's end at the latest).
int NameEnd(const char* doc, int pos) {
    // No length check: the scan relies on the string's terminating zero, which is in kNameStop.
    while (!kNameStop[doc[pos]])
        ++pos;
    return pos;
}

// The ">" that ends a start tag whose name ends at `from`, honouring quoted values; -1 if none.
int StartTagEnd(const char* doc, int length, int from) {
    int pos = from;
    // Fast path: a ">" before any quote ends the tag at once.
    while (!kTagStop[doc[pos]])
        ++pos;
    if (doc[pos] == '>')
        return pos;
    // From the first quote on, a ">" counts only outside quotes; in <a t="x>y">, the ">" inside
    // the double quotes is passed over.
    bool singleQuoted = false, doubleQuoted = false;
    for (; pos < length; ++pos) {
        char c = doc[pos];
        if (c == '>' && !singleQuoted && !doubleQuoted)
            return pos;
        if (c == '"' && !singleQuoted)
            doubleQuoted = !doubleQuoted;
        else if (c == '\'' && !doubleQuoted)
            singleQuoted = !singleQuoted;
    }
    // The text ended inside the tag or inside a quote.
    return -1;
}

} // namespace

[[gnu::always_inline]] inline bool CXmlDoc::AddElement(ParseState& s, int start, int length, int nameLength,
                                                       bool empty) {
    // The parse stops here, with the document ill-formed, when no memory is left or the store is
    // at its limit.
    if (m_iPosFree == m_nCapacity && !GrowStore()) {
        ElemAt(0).flags |= kDocIllFormed;
        SetError("Out of memory");
        return false;
    }
    int index = m_iPosFree++;
    if (!s.first)
        s.first = index;
    XmlElem& p = ElemAt(s.parent);
    // prev starts as the element's own index, so a first child names itself as the last.
    int prev = index;
    // The low 16 bits hold the depth, counted as open tags, 0 for a top-level element.
    uint32_t flags = static_cast<uint32_t>(s.stack.size()) & 0xFFFF;
    // The first sibling's prev names the last, so appending needs no walk: with children 5 and 9,
    // adding 12 sets 9.next and 5.prev to 12, and 12.prev to 9.
    if (!p.child) {
        p.child = index;
        flags |= kElemFirstChild;
    } else {
        XmlElem& firstChild = ElemAt(p.child);
        prev = firstChild.prev;
        ElemAt(prev).next = index;
        firstChild.prev = index;
    }
    XmlElem& e = ElemAt(index);
    // Length and child stay 0 until the element ends or gains a child.
    e = XmlElem{start, 0, 0, flags, s.parent, 0, 0, prev};
    e.SetStartTagLength(length);
    if (length > kMaxStartTag) {
        // The record cannot hold the tag's length; its data would be wrong.
        e.flags |= kElemBadMarkup;
        ElemAt(0).flags |= kDocIllFormed;
        SetError(TooLong("Element tag", start));
    }
    // An empty-element tag is complete at once and opens nothing, so later elements still go under
    // the same parent.
    if (empty) {
        e.length = length;
        s.current = s.parent;
    } else {
        // Doubling keeps the cost of pushes on deep nesting constant per tag.
        if (s.stack.size() == s.stack.capacity())
            s.stack.reserve(2 * s.stack.capacity() + 6);
        // The name is taken to start right after the "<".
        s.stack.push_back(OpenTag{index, start + 1, nameLength});
        ++s.depth;
        s.parent = s.current = index;
    }
    return true;
}

inline void CXmlDoc::EndElement(ParseState& s, const char* name, int nameLength, int start, int length) {
    // match is a stack position, or -1 when no open tag has this name.
    int match = -1;
    int top = static_cast<int>(s.stack.size()) - 1;
    // The innermost open tag is checked first, the common case.
    if (top >= 0 && XmlNameMatches(name, nameLength, m_strDoc.data() + s.stack.back().nameStart,
                                   s.stack.back().nameLength)) {
        match = top;
    } else if (top > 0) {
        // A scan of the open tags for each stray end tag would cost their number every time.
        s.index.Reserve(top + 1);
        // Only open tags not yet indexed are pushed; ParseState::Pop keeps the index no longer
        // than the stack.
        while (s.index.Size() <= top) {
            const OpenTag& open = s.stack[static_cast<size_t>(s.index.Size())];
            s.index.Push(open.nameStart, open.nameLength);
        }
        match = s.index.Find(name, nameLength);
    }
    // An end tag with no open start tag is ignored, and the element being filled is marked as
    // holding bad markup.
    if (match < 0) {
        ElemAt(0).flags |= kDocIllFormed;
        ElemAt(s.current).flags |= kElemBadMarkup;
        if (m_strError.empty())
            m_strError = FormatText("No start tag for end tag '%s' at offset %d",
                                    std::string(name, static_cast<size_t>(nameLength)).c_str(), start);
        return;
    }
    int m = s.stack[static_cast<size_t>(match)].elem;
    XmlElem& me = ElemAt(m);
    // The length runs from the element's "<" to the end of its end tag.
    me.length = start - me.start + length;
    me.SetEndTagLength(length);
    if (length > kMaxEndTag) {
        me.flags |= kElemBadMarkup;
        ElemAt(0).flags |= kDocIllFormed;
        SetError(TooLong("Element end tag", start));
    }
    // Open tags inside the matched one are closed as not ended, innermost first; the name is
    // copied to give the messages a terminating zero.
    if (static_cast<int>(s.stack.size()) - 1 > match) {
        std::string endName(name, static_cast<size_t>(nameLength));
        while (static_cast<int>(s.stack.size()) - 1 > match)
            CloseNotEnded(s, endName.c_str(), start + 1);
    }
    s.Pop();
    s.parent = s.current = ElemAt(m).parent;
    --s.depth;
}

// Text and white space between tags never affect the tree, so the loop jumps from "<" to "<"; plain
// start and end tags are read here, everything else by the node scanner.
int CXmlDoc::ParseElements() {
    ParseState s;
    s.stack.reserve(6);
    const char* doc = m_strDoc.data();
    s.index.Reset(doc);
    const int length = static_cast<int>(m_strDoc.size());
    XmlToken token;
    token.text = doc;
    token.length = length;
    XmlNode node;
    int pos = 0;
    for (;;) {
        const char* lt = NextLessThan(doc, length, pos);
        if (!lt) {
            // At the text's end, every tag still open is closed as not ended.
            while (!s.stack.empty())
                CloseNotEnded(s, nullptr, 0);
            break;
        }
        int start = static_cast<int>(static_cast<const char*>(lt) - doc);
        // Reading one byte past a final "<" finds the string's terminating zero.
        char c1 = doc[start + 1];
        if (c1 == '/') {
            if (!s.stack.empty()) {
                // Mostly the innermost element ends: its name, then ">".
                const OpenTag& open = s.stack.back();
                // With "<item>" open at offset 10 and "</item>" at 40, nameEnd is 46; with ">"
                // there, pos becomes 47, the element's length 37 and its end tag length 7.
                int nameEnd = start + 2 + open.nameLength;
                // The end tag must also fit its 10-bit field, or the slow path takes it.
                if (nameEnd < length && doc[nameEnd] == '>' && nameEnd + 1 - start <= kMaxEndTag &&
                    memcmp(doc + start + 2, doc + open.nameStart, static_cast<size_t>(open.nameLength)) ==
                        0) {
                    pos = nameEnd + 1;
                    XmlElem& e = ElemAt(open.elem);
                    e.length = pos - e.start;
                    e.SetEndTagLength(pos - start);
                    s.parent = s.current = e.parent;
                    s.Pop();
                    --s.depth;
                    continue;
                }
            }
            // Slow path: the name ends at a blank, "/" or ">", and the tag ends at the next ">",
            // past any trailing blanks.
            int nameEnd = NameEnd(doc, start + 2);
            const void* gt = nullptr;
            if (doc[nameEnd] == '>')
                gt = doc + nameEnd;
            else if (nameEnd < length)
                gt = memchr(doc + nameEnd, '>', static_cast<size_t>(length - nameEnd));
            // With no ">" left, the node scanner decides what this "</" is.
            if (gt) {
                pos = static_cast<int>(static_cast<const char*>(gt) - doc) + 1;
                EndElement(s, doc + start + 2, nameEnd - start - 2, start, pos - start);
                continue;
            }
        } else if (StartsElementName(c1)) {
            int nameEnd = NameEnd(doc, start + 1);
            int gt = nameEnd < length ? StartTagEnd(doc, length, nameEnd) : -1;
            if (gt >= 0) {
                // The bytes before ">" show an empty-element tag: "/" right after the name, as in
                // <br/>, or after a blank or closing quote, as in <br /> or <a t="x"/>; in <a
                // t=y/> the "/" belongs to the unquoted value.
                char newer = gt - nameEnd >= 1 ? doc[gt - 1] : 0;
                char older = gt - nameEnd >= 2 ? doc[gt - 2] : 0;
                bool empty =
                    newer == '/' && (older == 0 || IsBlankByte(older) || older == '\'' || older == '"');
                pos = gt + 1;
                // AddElement fails only when out of memory; the parse then ends, with open tags
                // left as they are.
                if (!AddElement(s, start, pos - start, nameEnd - start - 1, empty))
                    break;
                continue;
            }
        }
        // Any other markup at this "<" goes to the general scanner, which also sets where to go
        // on.
        token.next = start;
        int type = ScanNode(token, node);
        pos = token.next;
        if (type == xml::kNodeElement) {
            // For an element, the scanner's meta holds the name, so its size is the name length.
            if (!AddElement(s, node.start, node.length, static_cast<int>(node.meta.size()),
                            (node.nodeFlags & xml::kNodeEmptyElement) != 0))
                break;
        } else if (type == xml::kNodeEndTag) {
            // left and right bound the end tag's name, right included.
            EndElement(s, doc + token.left, token.right - token.left + 1, node.start, node.length);
        } else if (type == xml::kNodeError) {
            // A scanner error marks the document and the open element, and its message is kept if
            // it is the first.
            ElemAt(0).flags |= kDocIllFormed;
            ElemAt(s.current).flags |= kElemBadMarkup;
            SetError(node.meta);
        }
    }
    if (s.reparented) {
        // A parent closed as not ended handed its children to its own parent; parents come first.
        for (int i = 1; i < m_iPosFree; ++i) {
            XmlElem& e = ElemAt(i);
            if (e.parent && (Elem(e.parent).flags & kElemNoEnd))
                e.parent = Elem(e.parent).parent;
        }
    }
    // 0 when the text holds no element.
    return s.first;
}

bool CXmlDoc::FindElem() {
    // With no current element the walk starts at the parent's first child; each call moves one
    // sibling on and clears the current child.
    int next = m_iPosCurrent ? Elem(m_iPosCurrent).next : Elem(m_iPosParent).child;
    if (!next)
        return false;
    SetPos(m_iPosParent, next, 0);
    return true;
}

std::string CXmlDoc::GetElemName(int index) const {
    // The name is read from the element's start tag in the document.
    return ElementNameAt(m_strDoc.data(), static_cast<int>(m_strDoc.size()), Elem(index).start);
}

bool CXmlDoc::FindChildElem(LPCSTR name) {
    // With no current element the cursor first steps to one; false when there is none.
    if (!m_iPosCurrent && !FindElem())
        return false;
    if (!name)
        name = "";
    int wantedLength = static_cast<int>(strlen(name));
    // The search resumes after the current child, so repeated calls with one name visit each
    // matching child in turn.
    int pos = m_iPosChild ? Elem(m_iPosChild).next : Elem(m_iPosCurrent).child;
    for (; pos; pos = Elem(pos).next) {
        std::string found = GetElemName(pos);
        if (XmlNameMatches(found.data(), static_cast<int>(found.size()), name, wantedLength)) {
            SetPos(m_iPosParent, m_iPosCurrent, pos);
            return true;
        }
    }
    return false;
}

bool CXmlDoc::IntoElem() {
    if (!m_iPosCurrent || m_nNodeType != 1)
        return false;
    // The current child, possibly 0, becomes current; with 0, FindElem starts at the first child.
    SetPos(m_iPosCurrent, m_iPosChild, 0);
    return true;
}

bool CXmlDoc::OutOfElem() {
    if (!m_iPosParent)
        return false;
    // The parent becomes current again and the element left becomes the current child, so
    // FindChildElem goes on after it.
    SetPos(Elem(m_iPosParent).parent, m_iPosParent, m_iPosCurrent);
    return true;
}

std::string CXmlDoc::GetChildData() const {
    return m_iPosChild ? GetData(m_iPosChild) : std::string();
}

std::string CXmlDoc::GetData(int index) const {
    const XmlElem& e = Elem(index);
    // An element with children, or one whose length is only its start tag, gives no data.
    if (e.child || e.StartTagLength() == e.length)
        return std::string();
    long long from = static_cast<long long>(e.start) + e.StartTagLength();
    long long count = static_cast<long long>(e.length) - e.StartTagLength() - e.EndTagLength();
    long long size = static_cast<long long>(m_strDoc.size());
    if (count <= 0 || from < 0 || from + count > size)
        return std::string();
    const char* content = m_strDoc.data() + from;
    // Content without "<" is plain text and is decoded in one piece.
    if (!memchr(content, '<', static_cast<size_t>(count)))
        return DecodeReferences(content, static_cast<int>(count));
    std::string out;
    XmlToken token;
    token.text = m_strDoc.data();
    // The scan ends with the content, before the end tag.
    token.length = static_cast<int>(from + count);
    token.next = static_cast<int>(from);
    XmlNode node;
    for (;;) {
        int type = ScanNode(token, node);
        if (type == xml::kNodeEndOfDoc)
            break;
        if (type == xml::kNodeText)
            out += DecodeReferences(token.text + node.start, node.length);
        else if (type == xml::kNodeCData && node.length > 12)
            out.append(token.text + node.start + 9, static_cast<size_t>(node.length - 12));
    }
    return out;
}

bool CXmlDoc::FindChildData(LPCSTR name, CString& data) {
    if (!FindChildElem(name))
        return false;
    std::string text = GetChildData();
    data = text.c_str();
    return true;
}
