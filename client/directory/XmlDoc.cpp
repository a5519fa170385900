#include "client/directory/XmlDoc.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const int kMaxStartTag = 0x3FFFFF;
const int kMaxEndTag = 0x3FF;

std::string FormatText(const char* format, const char* a, int b, const char* c = nullptr, int d = 0) {
    std::string out(strlen(format) + strlen(a) + (c ? strlen(c) : 0) + 64, '\0');
    int n = c ? snprintf(out.data(), out.size(), format, a, b, c, d)
              : snprintf(out.data(), out.size(), format, a, b);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::string TooLong(const char* kind, int offset) {
    char buffer[80];
    snprintf(buffer, sizeof buffer, "%s at offset %d too long", kind, offset);
    return buffer;
}

} // namespace

CXmlDoc::CXmlDoc() {
    Parse();
}

CXmlDoc::~CXmlDoc() {
    if (m_pages) {
        for (int i = 0; i < m_nPageSlots; ++i)
            delete[] m_pages[i];
        delete[] m_pages;
    }
}

bool CXmlDoc::SetDoc(LPCSTR text) {
    m_strDoc = text ? text : "";
    m_strError.clear();
    Parse();
    return IsWellFormed();
}

bool CXmlDoc::IsWellFormed() const {
    if (!m_pages || (Elem(0).flags & kDocIllFormed) || !Elem(0).child)
        return false;
    return Elem(Elem(0).child).next == 0;
}

// Pages before the last are full; the last holds what the capacity needs. Records keep their indexes.
bool CXmlDoc::ResizeStore(int capacity) {
    if (capacity <= m_nCapacity)
        return true;
    int oldLastPage = m_nCapacity > 0 ? (m_nCapacity - 1) >> kPageBits : -1;
    int newLastPage = (capacity - 1) >> kPageBits;
    if (newLastPage >= m_nPageSlots) {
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
        m_nCapacity = (page << kPageBits) + newSize;
    }
    return true;
}

bool CXmlDoc::GrowStore() {
    long long wanted = static_cast<long long>(m_iPosFree) + m_iPosFree / 2;
    long long limit = (static_cast<long long>((m_nCapacity - 1) >> kPageBits) + 2) << kPageBits;
    if (wanted > limit)
        wanted = limit;
    if (wanted > INT_MAX)
        wanted = INT_MAX;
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
    m_nNodeType = current ? 1 : 0;
    m_nNodeOffset = 0;
    m_nNodeLength = 0;
}

void CXmlDoc::Parse() {
    SetPos(0, 0, 0);
    m_iPosFree = 1;
    long long wanted = static_cast<long long>(m_strDoc.size()) / 64 + 8;
    if (m_strDoc.size() >= static_cast<size_t>(INT_MAX) || !ResizeStore(static_cast<int>(wanted))) {
        // Offsets are 32-bit: a document this large cannot be indexed.
        if (m_pages && m_nCapacity > 0) {
            memset(&ElemAt(0), 0, sizeof(XmlElem));
            ElemAt(0).flags = kDocIllFormed;
        }
        m_strError = "Document too large";
        return;
    }
    memset(&ElemAt(0), 0, sizeof(XmlElem));
    if (m_strDoc.empty()) {
        m_strError = "Empty document";
    } else {
        int first = ParseElements();
        ElemAt(0).length = static_cast<int>(m_strDoc.size());
        if (!first)
            m_strError = "No root element";
        else if (Elem(first).next)
            m_strError = "Root element has sibling";
    }
    SetPos(0, 0, 0);
}

// Closes the innermost open element as not ended: its children become its following siblings.
std::string CXmlDoc::OpenTagName(const OpenTag& tag) const {
    return std::string(m_strDoc.data() + tag.nameStart, static_cast<size_t>(tag.nameLength));
}

void CXmlDoc::CloseNotEnded(std::vector<OpenTag>& stack, int& parent, int& current, int& depth,
                            const char* endTagName, int endTagOffset) {
    int x = stack.back().elem;
    XmlElem& e = ElemAt(x);
    if (m_strError.empty()) {
        if (endTagName)
            m_strError = FormatText("End tag '%s' at offset %d does not match start tag '%s' at offset %d",
                                    endTagName, endTagOffset, OpenTagName(stack.back()).c_str(), e.start);
        else
            m_strError =
                FormatText("Element '%s' at offset %d not ended", OpenTagName(stack.back()).c_str(), e.start);
    }
    ElemAt(0).flags |= kDocIllFormed;
    e.SetEndTagLength(0);
    e.length = e.StartTagLength();
    e.flags |= kElemNoEnd;
    int up = e.parent;
    if (e.child) {
        int firstChild = e.child;
        int last = 0;
        for (int c = firstChild; c; c = ElemAt(c).next) {
            ElemAt(c).parent = up;
            last = c;
        }
        XmlElem& first = ElemAt(firstChild);
        first.flags &= ~kElemFirstChild;
        first.prev = x;
        ElemAt(x).next = firstChild;
        ElemAt(last).next = 0;
        ElemAt(ElemAt(up).child).prev = last;
        ElemAt(x).child = 0;
    }
    if (ElemAt(x).flags & kElemBadMarkup) {
        ElemAt(x).flags &= ~kElemBadMarkup;
        ElemAt(up).flags |= kElemBadMarkup;
    }
    stack.pop_back();
    parent = current = up;
    --depth;
}

int CXmlDoc::ParseElements() {
    std::vector<OpenTag> stack;
    stack.reserve(6);
    int parent = 0, current = 0, first = 0, depth = 0;
    XmlToken token;
    token.text = m_strDoc.data();
    token.length = static_cast<int>(m_strDoc.size());
    XmlNode node;
    for (;;) {
        int type = ScanNode(token, node);
        if (type == xml::kNodeElement) {
            if (m_iPosFree == m_nCapacity && !GrowStore()) {
                ElemAt(0).flags |= kDocIllFormed;
                SetError("Out of memory");
                break;
            }
            int index = m_iPosFree++;
            if (!first)
                first = index;
            XmlElem& p = ElemAt(parent);
            int prev = index;
            uint32_t flags = static_cast<uint32_t>(stack.size()) & 0xFFFF;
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
            e = XmlElem{node.start, 0, 0, flags, parent, 0, 0, prev};
            e.SetStartTagLength(node.length);
            if (node.length > kMaxStartTag) {
                // The record cannot hold the tag's length; its data would be wrong.
                e.flags |= kElemBadMarkup;
                ElemAt(0).flags |= kDocIllFormed;
                SetError(TooLong("Element tag", node.start));
            }
            if (node.nodeFlags & xml::kNodeEmptyElement) {
                e.length = node.length;
                current = parent;
            } else {
                if (stack.size() == stack.capacity())
                    stack.reserve(2 * stack.capacity() + 6);
                stack.push_back(OpenTag{index, node.start + 1, static_cast<int>(node.meta.size())});
                ++depth;
                parent = current = index;
            }
        } else if (type == xml::kNodeEndTag) {
            const char* name = token.text + token.left;
            int nameLength = token.right - token.left + 1;
            int match = -1;
            for (int i = static_cast<int>(stack.size()) - 1; i >= 0; --i) {
                const OpenTag& open = stack[static_cast<size_t>(i)];
                if (XmlNameMatches(name, nameLength, m_strDoc.data() + open.nameStart, open.nameLength)) {
                    match = i;
                    break;
                }
            }
            if (match < 0) {
                std::string endName(name, static_cast<size_t>(nameLength));
                ElemAt(0).flags |= kDocIllFormed;
                ElemAt(current).flags |= kElemBadMarkup;
                SetError(
                    FormatText("No start tag for end tag '%s' at offset %d", endName.c_str(), node.start));
                continue;
            }
            int m = stack[static_cast<size_t>(match)].elem;
            XmlElem& me = ElemAt(m);
            me.length = node.start - me.start + node.length;
            me.SetEndTagLength(node.length);
            if (node.length > kMaxEndTag) {
                me.flags |= kElemBadMarkup;
                ElemAt(0).flags |= kDocIllFormed;
                SetError(TooLong("Element end tag", node.start));
            }
            if (static_cast<int>(stack.size()) - 1 > match) {
                std::string endName(name, static_cast<size_t>(nameLength));
                while (static_cast<int>(stack.size()) - 1 > match)
                    CloseNotEnded(stack, parent, current, depth, endName.c_str(), node.start + 1);
            }
            stack.pop_back();
            parent = current = ElemAt(m).parent;
            --depth;
        } else if (type == xml::kNodeError) {
            ElemAt(0).flags |= kDocIllFormed;
            ElemAt(current).flags |= kElemBadMarkup;
            SetError(node.meta);
        } else if (type == xml::kNodeEndOfDoc) {
            while (!stack.empty())
                CloseNotEnded(stack, parent, current, depth, nullptr, 0);
            break;
        }
    }
    return first;
}

bool CXmlDoc::FindElem() {
    int next = m_iPosCurrent ? Elem(m_iPosCurrent).next : Elem(m_iPosParent).child;
    if (!next)
        return false;
    SetPos(m_iPosParent, next, 0);
    return true;
}

std::string CXmlDoc::GetElemName(int index) const {
    return ElementNameAt(m_strDoc.data(), static_cast<int>(m_strDoc.size()), Elem(index).start);
}

bool CXmlDoc::FindChildElem(LPCSTR name) {
    if (!m_iPosCurrent && !FindElem())
        return false;
    if (!name)
        name = "";
    int wantedLength = static_cast<int>(strlen(name));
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
    SetPos(m_iPosCurrent, m_iPosChild, 0);
    return true;
}

bool CXmlDoc::OutOfElem() {
    if (!m_iPosParent)
        return false;
    SetPos(Elem(m_iPosParent).parent, m_iPosParent, m_iPosCurrent);
    return true;
}

std::string CXmlDoc::GetChildData() const {
    return m_iPosChild ? GetData(m_iPosChild) : std::string();
}

std::string CXmlDoc::GetData(int index) const {
    const XmlElem& e = Elem(index);
    if (e.child || e.StartTagLength() == e.length)
        return std::string();
    long long from = static_cast<long long>(e.start) + e.StartTagLength();
    long long count = static_cast<long long>(e.length) - e.StartTagLength() - e.EndTagLength();
    long long size = static_cast<long long>(m_strDoc.size());
    if (count <= 0 || from < 0 || from + count > size)
        return std::string();
    const char* content = m_strDoc.data() + from;
    if (!memchr(content, '<', static_cast<size_t>(count)))
        return DecodeReferences(content, static_cast<int>(count));
    std::string out;
    XmlToken token;
    token.text = m_strDoc.data();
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
