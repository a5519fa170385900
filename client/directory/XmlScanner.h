#pragma once
// The node scanner of the markup parser and its text helpers: it reads one node (tag, text, comment,
// CDATA, ...) at a time from a byte string, never copying the text it points into.

#include <string>

namespace xml {

enum NodeType {
    kNodeEndTag = 0,
    kNodeElement = 1,
    kNodeText = 2,
    kNodeWhitespace = 4,
    kNodeCData = 8,
    kNodeProcessing = 16,
    kNodeComment = 32,
    kNodeDocType = 64,
    kNodeError = -1,
    kNodeEndOfDoc = -2,
};

// The start tag ends in "/>".
const int kNodeEmptyElement = 0x10000;

} // namespace xml

// What the scanner reports about one node.
struct XmlNode {
    int type = 0;
    int start = 0;
    int length = 0;
    int nodeFlags = 0;
    std::string meta; // tag or target name, or the error text of a bad node
};

// The scanning cursor over text[0, length).
struct XmlToken {
    int left = 0;
    int right = -1; // right = left - 1 for an empty name
    int next = 0;
    const char* text = nullptr;
    int length = 0;
    int flags = 0;
};

// Reads the node at token.next, moves token.next past it and returns its type.
int ScanNode(XmlToken& token, XmlNode& node);

// The element name that starts one byte after the "<" at `tagStart`.
std::string ElementNameAt(const char* text, int length, int tagStart);

// True when `name` (as found in the document) names `wanted`: equal up to name's length, and
// `wanted` ends there or goes on with space, '=', '/', '[' or ']'.
inline bool XmlNameMatches(const char* name, int nameLength, const char* wanted, int wantedLength) {
    if (nameLength > wantedLength)
        return false;
    for (int i = 0; i < nameLength; ++i)
        if (name[i] != wanted[i])
            return false;
    if (nameLength == wantedLength)
        return true;
    char after = wanted[nameLength];
    return after == ' ' || after == '=' || after == '/' || after == '[' || after == ']';
}

// Text with its character and entity references decoded (numeric ones as UTF-8).
std::string DecodeReferences(const char* text, int length);
