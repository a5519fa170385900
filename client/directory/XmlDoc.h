#pragma once
// CXmlDoc: a small non-validating XML parser. One pass indexes every element of the document into
// records that point into the text; a cursor then walks the tree and reads element data. Bad input
// never throws: the first problem is kept in m_strError and SetDoc reports false.

#include "client/directory/XmlNameIndex.h"
#include "client/directory/XmlScanner.h"
#include "platform/base/String.h"

#include <cstdint>
#include <string>
#include <vector>

// One element: offsets into the document, tree links by element index.
struct XmlElem {
    int32_t start;
    int32_t length;
    uint32_t tagLengths; // bits 0-21 start tag, bits 22-31 end tag
    uint32_t flags;      // bits 0-15 depth, and the kElem* bits
    int32_t parent;
    int32_t child;
    int32_t next;
    int32_t prev; // the first child's prev names the last child

    int StartTagLength() const { return static_cast<int>(tagLengths & 0x3FFFFF); }
    int EndTagLength() const { return static_cast<int>(tagLengths >> 22); }
    void SetStartTagLength(int n) {
        tagLengths = (tagLengths & ~0x3FFFFFu) | (static_cast<uint32_t>(n) & 0x3FFFFF);
    }
    void SetEndTagLength(int n) { tagLengths = (tagLengths & 0x3FFFFF) | (static_cast<uint32_t>(n) << 22); }
};

class CXmlDoc {
public:
    static const uint32_t kElemFirstChild = 1u << 19;
    static const uint32_t kElemNoEnd = 1u << 20;
    static const uint32_t kElemBadMarkup = 1u << 21;
    static const uint32_t kDocIllFormed = 1u << 23;
    static const int kPageBits = 16;
    static const int kPageSize = 1 << kPageBits;

    CXmlDoc();
    ~CXmlDoc();
    CXmlDoc(const CXmlDoc&) = delete;
    CXmlDoc& operator=(const CXmlDoc&) = delete;

    // Replaces the document (null gives an empty one) and parses it; true when well-formed.
    bool SetDoc(LPCSTR text);
    bool FindElem();
    bool FindChildElem(LPCSTR name);
    bool IntoElem();
    bool OutOfElem();
    // The text content of the current child, references decoded; empty when it has none.
    std::string GetChildData() const;
    bool FindChildData(LPCSTR name, CString& data);

    const std::string& GetError() const { return m_strError; }
    bool IsWellFormed() const;
    int ElementCount() const { return m_iPosFree; }
    const XmlElem& Elem(int index) const { return m_pages[index >> kPageBits][index & (kPageSize - 1)]; }
    int GetCurrent() const { return m_iPosCurrent; }
    int GetParent() const { return m_iPosParent; }
    int GetChild() const { return m_iPosChild; }
    int GetCapacity() const { return m_nCapacity; }
    int GetPageSlots() const { return m_nPageSlots; }
    // The tag name of an element, as written in its start tag.
    std::string GetElemName(int index) const;

private:
    XmlElem& ElemAt(int index) { return m_pages[index >> kPageBits][index & (kPageSize - 1)]; }
    void Parse();
    int ParseElements();
    // An open start tag: its element and where its name lies in the document.
    struct OpenTag {
        int elem;
        int nameStart;
        int nameLength;
    };
    // The element parse's state: open start tags, where new elements go, the first one found. The
    // name index covers the outermost open tags, as many as a search for an end tag has needed.
    struct ParseState {
        std::vector<OpenTag> stack;
        XmlNameIndex index;
        int parent = 0;
        int current = 0;
        int first = 0;
        int depth = 0;
        bool reparented = false; // children of elements closed as not ended still name them
        void Pop() {
            if (index.Size() == static_cast<int>(stack.size()))
                index.Pop();
            stack.pop_back();
        }
    };
    std::string OpenTagName(const OpenTag& tag) const;
    bool AddElement(ParseState& s, int start, int length, int nameLength, bool empty);
    void EndElement(ParseState& s, const char* name, int nameLength, int start, int length);
    void CloseNotEnded(ParseState& s, const char* endTagName, int endTagOffset);
    bool ResizeStore(int capacity);
    bool GrowStore();
    void SetError(const std::string& text);
    void SetPos(int parent, int current, int child);
    std::string GetData(int index) const;

    std::string m_strDoc;
    std::string m_strError;
    int m_iPosParent = 0;
    int m_iPosCurrent = 0;
    int m_iPosChild = 0;
    int m_iPosFree = 0;
    int m_nNodeType = 0;
    int m_nNodeOffset = 0;
    int m_nNodeLength = 0;
    XmlElem** m_pages = nullptr;
    int m_nCapacity = 0;
    int m_nPageSlots = 0;
};
