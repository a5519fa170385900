/*
 * Splits a byte string into markup nodes, one per ScanNode call, without copying it. ScanNode
 * first tries ScanCommonNode, a straight pass over text, white space and plain start and end tags.
 * Otherwise it runs a byte-by-byte state machine that also handles comments, CDATA, processing
 * instructions, doctypes, malformed tags and nodes cut off by the end of the text. Both paths move
 * token.next past the node and fill its type, start, length, flags and meta; an end tag's name is
 * given as the span token.left..token.right instead. Bad or unterminated nodes become error nodes
 * whose meta holds a message with an offset.
 */
#include "client/directory/XmlScanner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Only these four bytes count as white space; any other control byte starts a text node.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The end-marker state is recognised by address (marker == kMarkLt), not by content, so these
// arrays must be the ones assigned; a zero marker[1] marks a one-byte marker.
const char kMarkLt[] = "<";
const char kMarkGt[] = ">";

// Bytes that end a name being collected.
struct NameEnds {
    // A name runs until white space, '/' or '>', so '=' and other punctuation stay inside it:
    // "<a=b>" has the name "a=b", while "<br/>" gives "br".
    bool table[256] = {};
    NameEnds() {
        for (unsigned char c : {' ', '\t', '\n', '\r', '/', '>'})
            table[c] = true;
    }
};
const NameEnds kNameEnds;

std::string Incorrect(const char* what, int offset) {
    char buffer[96];
    snprintf(buffer, sizeof buffer, "Incorrect %s at offset %d", what, offset);
    return buffer;
}

// The offset passed here is always the node's start.
std::string Unterminated(const char* what, int offset) {
    char buffer[96];
    snprintf(buffer, sizeof buffer, "%s at offset %d unterminated", what, offset);
    return buffer;
}

// The common nodes (text, white space, plain start and end tags) in one straight pass; false leaves
// anything else, and any node the text ends inside, to the full scanner.
bool ScanCommonNode(XmlToken& token, XmlNode& node) {
    const char* doc = token.text;
    const int length = token.length;
    const int start = token.next;
    // The caller has already checked that start < length, so c0 exists.
    unsigned char c0 = static_cast<unsigned char>(doc[start]);
    int pos = start + 1;
    int type;
    int endPos;
    // A run of blanks stays white space only if the text ends or a '<' follows; any other byte
    // turns the whole run into text, so "  ab<" becomes the text node "  ab".
    if (c0 != '<') {
        type = IsBlank(static_cast<char>(c0)) ? xml::kNodeWhitespace : xml::kNodeText;
        if (type == xml::kNodeWhitespace) {
            while (pos < length && IsBlank(doc[pos]))
                ++pos;
            if (pos < length && doc[pos] != '<') {
                type = xml::kNodeText; // this byte only turns it into text
                ++pos;
            }
        }
        if (type == xml::kNodeText)
            while (pos < length && doc[pos] != '<' && doc[pos] != '>')
                ++pos;
        // A '<' is left for the next node, but a '>' ends the text and belongs to it: "a>b" gives
        // the text nodes "a>" and "b".
        if (pos >= length)
            endPos = length - 1;
        else
            endPos = doc[pos] == '<' ? pos - 1 : pos;
    } else {
        // A lone '<' at the end goes to the full scanner, which reports it unterminated.
        if (pos >= length)
            return false;
        unsigned char c1 = static_cast<unsigned char>(doc[pos]);
        bool endTag = c1 == '/';
        // A start tag must begin with an uppercase letter, '_', ':' or any byte from 'a' (0x61)
        // up, which takes in lowercase letters and every byte with the high bit set; '!', '?',
        // digits and the like go to the full scanner.
        if (!endTag && !((c1 >= 'A' && c1 <= 'Z') || c1 >= 0x61 || c1 == '_' || c1 == ':'))
            return false;
        int nameStart = endTag ? pos + 1 : pos;
        pos = nameStart;
        while (pos < length && !kNameEnds.table[static_cast<unsigned char>(doc[pos])])
            ++pos;
        // A name that reaches the end of the text is an unterminated tag, which only the full
        // scanner reports.
        if (pos >= length)
            return false;
        int nameEnd = pos;
        // An end tag ignores whatever follows its name up to '>'; left and right bound the name,
        // so "</>" gives right = left - 1.
        if (endTag) {
            while (pos < length && doc[pos] != '>')
                ++pos;
            if (pos >= length)
                return false;
            token.left = nameStart;
            token.right = nameEnd - 1;
            node.meta.clear();
            type = xml::kNodeEndTag;
        } else {
            // A start tag ends at the first '>' outside quotes; older and newer keep the last two
            // bytes before it for the "/>" test.
            char older = 0, newer = 0;
            bool singleQuoted = false, doubleQuoted = false;
            for (; pos < length; ++pos) {
                char c = doc[pos];
                if (c == '>' && !singleQuoted && !doubleQuoted)
                    break;
                if (c == '"' && !singleQuoted)
                    doubleQuoted = !doubleQuoted;
                else if (c == '\'' && !doubleQuoted)
                    singleQuoted = !singleQuoted;
                older = newer;
                newer = c;
            }
            if (pos >= length)
                return false;
            node.meta.assign(doc + nameStart, static_cast<size_t>(nameEnd - nameStart));
            // Empty only when '/' is the last byte and directly follows the name, a blank or a
            // closing quote: "<br/>" and "<a b='x'/>" qualify, "<a href=x/>" does not.
            node.nodeFlags = (newer == '/' && (older == 0 || IsBlank(older) || older == '\'' || older == '"'))
                                 ? xml::kNodeEmptyElement
                                 : 0;
            type = xml::kNodeElement;
        }
        endPos = pos;
    }
    // Flags and meta are reset so nothing from a node scanned earlier into this XmlNode survives.
    if (type != xml::kNodeElement)
        node.nodeFlags = 0;
    if (type == xml::kNodeText || type == xml::kNodeWhitespace)
        node.meta.clear();
    // The node's length includes its closing '>'.
    token.next = endPos + 1;
    node.type = type;
    node.start = start;
    node.length = token.next - start;
    return true;
}

} // namespace

int ScanNode(XmlToken& token, XmlNode& node) {
    // The fast path writes nothing when it declines, so the full scan starts from the same cursor.
    if (token.text && token.next < token.length && ScanCommonNode(token, node))
        return node.type;
    const char* doc = token.text;
    const int length = token.length;
    const int start = token.next;
    node.start = start;
    node.length = 0;
    node.nodeFlags = 0;
    node.meta.clear();
    // Past the end or with no text, the result is a zero-length end-of-document node and
    // token.next does not move, so further calls keep returning it.
    if (start >= length || !doc) {
        node.type = xml::kNodeEndOfDoc;
        return node.type;
    }

    int type = xml::kNodeError;
    const char* marker = nullptr; // end marker: kMarkLt, kMarkGt, "?>", "-->" or "]]>"
    int nameStart = -1;
    char older = 0, newer = 0; // the two bytes before the current one inside a start tag
    int endPos = start;
    // openTag has just seen '<', bang "<!", dash "<!-", bracket "<!["; textOrBlank is inside a
    // white-space run, and docType lasts from "<!D" to its own '>', which nested declarations do
    // not end.
    bool openTag = false, bang = false, dash = false, bracket = false, textOrBlank = false;
    bool docType = false, singleQuoted = false, doubleQuoted = false;
    bool complete = false;
    // A malformed tag runs to the next '>' as one error node.
    auto reject = [&](const char* what) {
        type = xml::kNodeError;
        marker = kMarkGt;
        node.meta = Incorrect(what, endPos);
    };

    for (int pos = start; pos < length && !complete; ++pos) {
        // Runs of bytes that change nothing but the position are skipped in tight loops.
        if (nameStart >= 0) {
            while (pos < length && !kNameEnds.table[static_cast<unsigned char>(doc[pos])])
                ++pos;
        } else if (marker == kMarkLt) {
            while (pos < length && doc[pos] != '<' && doc[pos] != '>')
                ++pos;
        } else if (textOrBlank) {
            while (pos < length && IsBlank(doc[pos]))
                ++pos;
        } else if (marker == kMarkGt && type == xml::kNodeElement && !docType) {
            int from = pos;
            if (singleQuoted || doubleQuoted) {
                char quote = singleQuoted ? '\'' : '"';
                while (pos < length && doc[pos] != quote)
                    ++pos;
            } else {
                while (pos < length && doc[pos] != '>' && doc[pos] != '"' && doc[pos] != '\'')
                    ++pos;
            }
            if (pos - from >= 2) {
                older = doc[pos - 2];
                newer = doc[pos - 1];
            } else if (pos - from == 1) {
                older = newer;
                newer = doc[pos - 1];
            }
        } else if (marker && marker[1] && !docType) {
            while (pos < length && doc[pos] != '>')
                ++pos;
        }
        // Running out of text here leaves complete false, which the code after the loop reports.
        if (pos >= length)
            break;
        char c = doc[pos];
        // The name ends here; this byte still goes through the marker step, so one '>' can end
        // both the name and the tag. older and newer restart so the name's own bytes never count
        // toward "/>".
        if (nameStart >= 0) {
            if (!IsBlank(c) && c != '/' && c != '>')
                continue;
            if (type == xml::kNodeEndTag) {
                token.left = nameStart;
                token.right = pos - 1;
            } else {
                node.meta.assign(doc + nameStart, static_cast<size_t>(pos - nameStart));
            }
            nameStart = -1;
            older = newer = 0;
        }
        if (marker) {
            // A '>' inside quotes does not end a start tag.
            if (c == '>' && !singleQuoted && !doubleQuoted) {
                endPos = pos;
                bool cleared = false;
                // A one-byte marker ends at this '>': a start tag or, with kMarkLt, a text node,
                // which so takes in the '>' as the fast path does. For "-->" the two bytes before
                // this '>' must be "--"; pos > markerLength keeps that comparison inside the text.
                size_t markerLength = strlen(marker);
                if (markerLength == 1) {
                    cleared = true;
                    if (type == xml::kNodeElement && newer == '/' &&
                        (older == 0 || IsBlank(older) || older == '\'' || older == '"'))
                        node.nodeFlags |= xml::kNodeEmptyElement;
                } else if (pos > static_cast<int>(markerLength) &&
                           memcmp(doc + pos - (markerLength - 1), marker, markerLength - 1) == 0) {
                    cleared = true;
                }
                // Inside a doctype, a closed declaration returns to the doctype state instead of
                // ending the node.
                if (cleared) {
                    marker = nullptr;
                    if (!docType)
                        complete = true;
                }
            } else if (c == '<' && (type == xml::kNodeText || type == xml::kNodeError)) {
                endPos = pos - 1;
                complete = true;
            } else if (type == xml::kNodeElement || docType) {
                if (c == '"' && !singleQuoted)
                    doubleQuoted = !doubleQuoted;
                else if (c == '\'' && !doubleQuoted)
                    singleQuoted = !singleQuoted;
                if (type == xml::kNodeElement) {
                    older = newer;
                    newer = c;
                }
            }
        } else if (!openTag && !bang && !dash && !bracket && !textOrBlank && !docType && !singleQuoted &&
                   !doubleQuoted) {
            if (c == '<') {
                openTag = true;
            } else if (IsBlank(c)) {
                type = xml::kNodeWhitespace;
                textOrBlank = true;
            } else {
                type = xml::kNodeText;
                marker = kMarkLt;
            }
        } else if (textOrBlank) {
            if (c == '<') {
                endPos = pos - 1;
                complete = true;
            } else if (!IsBlank(c)) {
                textOrBlank = false;
                type = xml::kNodeText;
                marker = kMarkLt;
            }
        } else if (openTag) {
            openTag = false;
            unsigned char u = static_cast<unsigned char>(c);
            // The same first-byte rule as the fast path. After '/' an end-tag name starts; after
            // '?' a processing-instruction target starts, ending at "?>".
            if ((c >= 'A' && c <= 'Z') || u >= 0x61 || c == '_' || c == ':') {
                type = xml::kNodeElement;
                nameStart = pos;
                marker = kMarkGt;
            } else if (c == '/') {
                type = xml::kNodeEndTag;
                nameStart = pos + 1;
                marker = kMarkGt;
            } else if (c == '!') {
                bang = true;
            } else if (c == '?') {
                type = xml::kNodeProcessing;
                nameStart = pos + 1;
                marker = "?>";
            } else {
                reject("tag name character");
            }
        } else if (bang) {
            bang = false;
            if (c == '-') {
                dash = true;
            } else if (c == '[' && !docType) {
                bracket = true;
            } else if (c == 'D' && !docType) {
                docType = true;
            } else {
                marker = kMarkGt;
                if (c == 'E' || c == 'A' || c == 'N') {
                    type = xml::kNodeDocType;
                } else {
                    reject("! tag");
                }
            }
        } else if (dash) {
            dash = false;
            if (c == '-') {
                type = xml::kNodeComment;
                marker = "-->";
            } else {
                reject("comment tag");
            }
        } else if (bracket) {
            bracket = false;
            // Only the 'C' after "<![" is checked; the rest of the CDATA opener is part of the
            // node.
            if (c == 'C') {
                type = xml::kNodeCData;
                marker = "]]>";
            } else {
                reject("tag");
            }
        } else if (docType) {
            // Inside a doctype, a '<' opens a nested declaration and a '>' at this level closes
            // the doctype.
            if (c == '<') {
                openTag = true;
            } else if (c == '>') {
                type = xml::kNodeDocType;
                endPos = pos;
                complete = true;
            }
        }
    }

    // Out of text: text and white space just end at the last byte; anything else, including an
    // error already under way, becomes an error naming its kind and the node's start.
    if (!complete) {
        endPos = length - 1;
        if (type != xml::kNodeText && type != xml::kNodeWhitespace) {
            const char* kind = "tag";
            if (docType || type == xml::kNodeDocType)
                kind = "Doctype";
            else if (type == xml::kNodeElement)
                kind = "Element tag";
            else if (type == xml::kNodeEndTag)
                kind = "Element end tag";
            else if (type == xml::kNodeCData)
                kind = "CDATA Section";
            else if (type == xml::kNodeProcessing)
                kind = "Processing instruction";
            else if (type == xml::kNodeComment)
                kind = "Comment";
            type = xml::kNodeError;
            node.meta = Unterminated(kind, start);
        }
    }
    token.next = endPos + 1;
    node.type = type;
    node.length = token.next - start;
    return type;
}

std::string ElementNameAt(const char* text, int length, int tagStart) {
    int pos = tagStart + 1;
    while (pos < length && IsBlank(text[pos]))
        ++pos;
    if (pos >= length)
        return std::string();
    // The c test is needed because strchr also finds the terminating NUL of its set.
    auto isStop = [](char c) { return IsBlank(c) || (c && strchr("<>=\\/?!", c)); };
    if (isStop(text[pos]))
        return std::string(1, text[pos]);
    int end = pos;
    while (end < length && !isStop(text[end]))
        ++end;
    return std::string(text + pos, static_cast<size_t>(end - pos));
}

namespace {

// Writes one, two or three bytes for values below 0x80, below 0x800 and above; 0x20AC becomes E2
// 82 AC.
void AppendUtf8(std::string& out, int value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | ((value >> 6) & 0x1F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | ((value >> 12) & 0x0F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

// Length of a numeric reference starting at text[i] ("&#...;") and its value, or 0.
int NumericReference(const char* text, int length, int i, int& value) {
    // Hex needs a lowercase 'x'. The ';' must come within eight bytes of the digits, so they fit
    // the zero-filled nine-byte buffer strtol reads. A value of zero, even with no digits, means
    // no reference, so "&#0;" stays literal. The return counts "&#" through ';': "&#x41;" gives 6
    // with value 0x41.
    int digits = i + 2;
    int base = 10;
    if (digits < length && text[digits] == 'x') {
        base = 16;
        ++digits;
    }
    int semicolon = -1;
    for (int k = digits; k < length && k < digits + 8; ++k) {
        if (text[k] == ';') {
            semicolon = k;
            break;
        }
    }
    if (semicolon < 0)
        return 0;
    char buffer[9] = {};
    memcpy(buffer, text + digits, static_cast<size_t>(semicolon - digits));
    value = static_cast<int>(strtol(buffer, nullptr, base));
    if (value == 0)
        return 0;
    return semicolon + 1 - i;
}

} // namespace

// Replaces the five named entities and numeric references while copying. An unknown or cut-off
// reference keeps its '&' and scanning goes on after it, so "&foo;" and "&lt" stay as they are
// while "a&lt;b" becomes "a<b".
std::string DecodeReferences(const char* text, int length) {
    static const struct {
        const char* name;
        int length;
        char ch;
    } kEntities[] = {
        {"lt;", 3, '<'}, {"amp;", 4, '&'}, {"gt;", 3, '>'}, {"apos;", 5, '\''}, {"quot;", 5, '"'}};
    std::string out;
    out.reserve(static_cast<size_t>(length));
    int i = 0;
    while (i < length) {
        char c = text[i];
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < length && text[i + 1] == '#') {
            int value = 0;
            int used = NumericReference(text, length, i, value);
            if (used > 0) {
                AppendUtf8(out, value);
                i += used;
            } else {
                out += '&';
                ++i;
            }
            continue;
        }
        bool found = false;
        for (const auto& entity : kEntities) {
            if (i + 1 + entity.length <= length && memcmp(text + i + 1, entity.name, entity.length) == 0) {
                out += entity.ch;
                i += 1 + entity.length;
                found = true;
                break;
            }
        }
        if (!found) {
            out += '&';
            ++i;
        }
    }
    return out;
}
