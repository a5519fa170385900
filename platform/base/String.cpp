/*
 * Implements CString over a std::string of CP949 bytes. Searches, trims, case changes and
 * replacements step through the text one character at a time with CharLen, so a trail byte of a
 * double-byte character is never matched, changed or cut. Mid, Left, Right, Insert, Delete and the
 * buffer calls count plain bytes instead. Conversions to and from UTF-8 and UTF-16 go through the
 * CodePage helpers.
 */
#include "platform/base/String.h"

#include "platform/base/CodePage.h"

#include <cstdio>
#include <cstring>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

CString CString::FromUtf8(std::string_view utf8) {
    return CString(qvpn::Utf8ToCp949(utf8));
}

std::string CString::ToUtf8() const {
    return qvpn::Cp949ToUtf8(m_str);
}

std::u16string CString::ToUtf16() const {
    return qvpn::Cp949ToUtf16(m_str);
}

CString CString::FromUtf16(std::u16string_view utf16) {
    return CString(qvpn::Utf16ToCp949(utf16));
}

size_t CString::CharLen(size_t pos) const {
    return qvpn::Cp949CharLength(m_str, pos);
}

void CString::FormatV(LPCSTR format, va_list args) {
    if (!format) {
        m_str.clear();
        return;
    }
    // vsnprintf consumes its va_list, so the first pass works on a copy and the original args are
    // kept for the second pass.
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    // An encoding error gives an empty string, just as a null format does.
    if (n < 0) {
        m_str.clear();
        return;
    }
    // Output of up to 511 bytes fits in the stack buffer. At 512 bytes or more, the NUL also needs
    // room, so the text is formatted again into a string of n + 1 bytes.
    if (static_cast<size_t>(n) < sizeof small) {
        m_str.assign(small, static_cast<size_t>(n));
        return;
    }
    std::string out(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    m_str = std::move(out);
}

void CString::Format(LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(LPCSTR format, ...) {
    CString tail;
    va_list args;
    va_start(args, format);
    // The text is formatted into a temporary because FormatV replaces the whole text of its
    // target.
    tail.FormatV(format, args);
    va_end(args);
    m_str += tail.m_str;
}

int CString::Find(char ch, int start) const {
    if (start < 0)
        return -1;
    for (size_t i = static_cast<size_t>(start); i < m_str.size(); i += CharLen(i)) {
        if (m_str[i] == ch)
            return static_cast<int>(i);
    }
    return -1;
}

int CString::Find(LPCSTR sub, int start) const {
    if (!sub || start < 0 || static_cast<size_t>(start) > m_str.size())
        return -1;
    size_t subLen = strlen(sub);
    // An empty needle matches at start, even when start equals the length.
    if (subLen == 0)
        return start;
    // Matches are tried only where a character starts.
    for (size_t i = static_cast<size_t>(start); i + subLen <= m_str.size(); i += CharLen(i)) {
        if (memcmp(m_str.data() + i, sub, subLen) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int CString::ReverseFind(char ch) const {
    int found = -1;
    // The scan runs forward and keeps the last hit, because going backward a CP949 trail byte
    // cannot be told apart from a lead byte.
    for (size_t i = 0; i < m_str.size(); i += CharLen(i)) {
        if (m_str[i] == ch)
            found = static_cast<int>(i);
    }
    return found;
}

int CString::FindOneOf(LPCSTR set) const {
    if (!set)
        return -1;
    for (size_t i = 0; i < m_str.size(); i += CharLen(i)) {
        // The NUL check stops strchr from matching the set's own terminator.
        if (m_str[i] != '\0' && strchr(set, m_str[i]))
            return static_cast<int>(i);
    }
    return -1;
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const {
    if (first < 0)
        first = 0;
    if (count < 0)
        count = 0;
    size_t len = m_str.size();
    // Example: on "abc", Mid(1, 5) gives "bc" and Mid(3) gives an empty string. Negative arguments
    // count as 0.
    if (static_cast<size_t>(first) >= len)
        return CString();
    return CString(m_str.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const {
    if (count <= 0)
        return CString();
    return CString(m_str.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
    if (count <= 0)
        return CString();
    size_t n = static_cast<size_t>(count);
    // A count at or past the length returns the whole text.
    if (n >= m_str.size())
        return *this;
    return CString(m_str.substr(m_str.size() - n));
}

CString& CString::Trim() {
    return TrimRight().TrimLeft();
}

CString& CString::TrimLeft() {
    size_t i = 0;
    // A lead byte is never a blank, so stepping byte by byte here cannot stop inside a character.
    while (i < m_str.size() && IsBlank(m_str[i]))
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight() {
    // Step forward so a trail byte that looks like a blank is never cut.
    size_t keep = 0;
    for (size_t i = 0; i < m_str.size(); i += CharLen(i)) {
        if (!IsBlank(m_str[i]))
            keep = i + CharLen(i);
    }
    // keep ends after the last non-blank character: "ab  " keeps 2 bytes, and a string of only
    // blanks keeps 0.
    m_str.resize(keep);
    return *this;
}

CString& CString::Trim(char target) {
    return TrimRight(target).TrimLeft(target);
}

CString& CString::TrimLeft(char target) {
    // A '\0' target makes an empty set, which TrimLeft(LPCSTR) treats as nothing to trim.
    char set[2] = {target, '\0'};
    return TrimLeft(set);
}

CString& CString::TrimRight(char target) {
    char set[2] = {target, '\0'};
    return TrimRight(set);
}

CString& CString::Trim(LPCSTR targets) {
    return TrimRight(targets).TrimLeft(targets);
}

CString& CString::TrimLeft(LPCSTR targets) {
    if (!targets || !*targets)
        return *this;
    size_t i = 0;
    // Trimming stops at the first double-byte character, so only single-byte targets are removed.
    while (i < m_str.size() && CharLen(i) == 1 && m_str[i] != '\0' && strchr(targets, m_str[i]))
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight(LPCSTR targets) {
    if (!targets || !*targets)
        return *this;
    size_t keep = 0;
    for (size_t i = 0; i < m_str.size(); i += CharLen(i)) {
        bool trimmable = CharLen(i) == 1 && m_str[i] != '\0' && strchr(targets, m_str[i]);
        if (!trimmable)
            keep = i + CharLen(i);
    }
    m_str.resize(keep);
    return *this;
}

int CString::Compare(LPCSTR other) const {
    // A null `other` compares as the empty string.
    return strcmp(m_str.c_str(), other ? other : "");
}

int CString::CompareNoCase(LPCSTR other) const {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_str.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(other ? other : "");
    bool aTrail = false;
    bool bTrail = false;
    for (;; ++a, ++b) {
        // The byte after a lead byte is a trail byte and is compared unchanged, because CP949
        // trail bytes can fall in the range 'A'–'Z'.
        unsigned char ca = aTrail ? *a : static_cast<unsigned char>(AsciiLower(static_cast<char>(*a)));
        unsigned char cb = bTrail ? *b : static_cast<unsigned char>(AsciiLower(static_cast<char>(*b)));
        // Bytes compare as unsigned, and the result is only -1, 0 or 1: "ABC" against "abd" gives
        // -1.
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
        aTrail = !aTrail && qvpn::IsCp949LeadByte(*a);
        bTrail = !bTrail && qvpn::IsCp949LeadByte(*b);
    }
}

CString& CString::MakeUpper() {
    for (size_t i = 0; i < m_str.size(); i += CharLen(i)) {
        // Only single-byte characters change case, for the same reason as in CompareNoCase.
        if (CharLen(i) == 1)
            m_str[i] = AsciiUpper(m_str[i]);
    }
    return *this;
}

CString& CString::MakeLower() {
    for (size_t i = 0; i < m_str.size(); i += CharLen(i)) {
        if (CharLen(i) == 1)
            m_str[i] = AsciiLower(m_str[i]);
    }
    return *this;
}

int CString::Replace(char oldCh, char newCh) {
    int count = 0;
    for (size_t i = 0; i < m_str.size(); i += CharLen(i)) {
        if (CharLen(i) == 1 && m_str[i] == oldCh) {
            m_str[i] = newCh;
            ++count;
        }
    }
    return count;
}

int CString::Replace(LPCSTR oldText, LPCSTR newText) {
    if (!oldText || !*oldText)
        return 0;
    std::string replacement = newText ? newText : "";
    size_t oldLen = strlen(oldText);
    std::string out;
    int count = 0;
    size_t i = 0;
    while (i < m_str.size()) {
        // Matches are found left to right at character starts and do not overlap: "aaa" with "aa"
        // replaced by "b" becomes "ba", with a count of 1.
        if (i + oldLen <= m_str.size() && memcmp(m_str.data() + i, oldText, oldLen) == 0) {
            out += replacement;
            i += oldLen;
            ++count;
        } else {
            size_t n = CharLen(i);
            out.append(m_str, i, n);
            i += n;
        }
    }
    m_str = std::move(out);
    return count;
}

int CString::Remove(char ch) {
    std::string out;
    int count = 0;
    for (size_t i = 0; i < m_str.size();) {
        size_t n = CharLen(i);
        if (n == 1 && m_str[i] == ch)
            ++count;
        else
            out.append(m_str, i, n);
        i += n;
    }
    m_str = std::move(out);
    return count;
}

int CString::Insert(int index, LPCSTR text) {
    if (index < 0)
        index = 0;
    // The byte index is clamped to the range 0 to length, and null text inserts nothing. The new
    // length is returned either way.
    if (static_cast<size_t>(index) > m_str.size())
        index = GetLength();
    m_str.insert(static_cast<size_t>(index), text ? text : "");
    return GetLength();
}

int CString::Delete(int index, int count) {
    if (index < 0)
        index = 0;
    // erase clamps the count, so deleting past the end stops at the end.
    if (count > 0 && static_cast<size_t>(index) < m_str.size())
        m_str.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

LPSTR CString::GetBuffer(int minLength) {
    // The buffer grows to minLength, filled with NUL bytes, but it never shrinks.
    if (minLength > GetLength())
        m_str.resize(static_cast<size_t>(minLength));
    return m_str.data();
}

LPSTR CString::GetBufferSetLength(int length) {
    // A negative length gives an empty buffer.
    m_str.resize(static_cast<size_t>(length > 0 ? length : 0));
    return m_str.data();
}

void CString::ReleaseBuffer(int newLength) {
    // -1 cuts the text at the first NUL, so text written into the buffer ends at its terminator. A
    // length above the current size is ignored.
    if (newLength < 0)
        m_str.resize(strlen(m_str.c_str()));
    else if (static_cast<size_t>(newLength) <= m_str.size())
        m_str.resize(static_cast<size_t>(newLength));
}
