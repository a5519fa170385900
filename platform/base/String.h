#pragma once
// CString: the framework's 8-bit string, holding bytes in the system code page (CP949).
// Searches step by whole CP949 characters so a trail byte is never taken for '\' or '|'.
// It may hold NUL bytes; GetString() is always NUL-terminated.

#include "platform/base/WinTypes.h"

#include <cstdarg>
#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(LPCSTR text) : m_str(text ? text : "") {}
    CString(LPCSTR text, int length)
        : m_str(text ? std::string(text, length > 0 ? length : 0) : std::string()) {}
    CString(char ch, int repeat = 1) : m_str(repeat > 0 ? repeat : 0, ch) {}
    explicit CString(std::string text) : m_str(std::move(text)) {}
    explicit CString(std::string_view text) : m_str(text) {}

    // A CString of CP949 bytes from UTF-8 text (invalid characters become '?').
    static CString FromUtf8(std::string_view utf8);
    // The text as UTF-8 (invalid CP949 bytes become U+FFFD).
    std::string ToUtf8() const;
    std::u16string ToUtf16() const;
    static CString FromUtf16(std::u16string_view utf16);

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    LPCSTR GetString() const { return m_str.c_str(); }
    operator LPCSTR() const { return m_str.c_str(); }
    const std::string& Str() const { return m_str; }
    std::string& Str() { return m_str; }

    char GetAt(int index) const { return m_str[static_cast<size_t>(index)]; }
    void SetAt(int index, char ch) { m_str[static_cast<size_t>(index)] = ch; }
    char operator[](int index) const { return m_str[static_cast<size_t>(index)]; }

    CString& operator=(LPCSTR text) {
        m_str = text ? text : "";
        return *this;
    }
    CString& operator=(char ch) {
        m_str.assign(1, ch);
        return *this;
    }
    CString& operator+=(const CString& other) {
        m_str += other.m_str;
        return *this;
    }
    CString& operator+=(LPCSTR text) {
        if (text)
            m_str += text;
        return *this;
    }
    CString& operator+=(char ch) {
        m_str += ch;
        return *this;
    }
    void Append(LPCSTR text, int length) { m_str.append(text, static_cast<size_t>(length)); }

    // printf rules; arguments must be plain values (pass strings as LPCSTR).
    void Format(LPCSTR format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(LPCSTR format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(LPCSTR format, va_list args);

    // Byte index of the first match at a character boundary at or after `start`, or -1.
    int Find(char ch, int start = 0) const;
    int Find(LPCSTR sub, int start = 0) const;
    // Byte index of the last character equal to `ch`, or -1.
    int ReverseFind(char ch) const;
    // Index of the first character that is in `set`, or -1.
    int FindOneOf(LPCSTR set) const;

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;

    // Blanks are space, tab, LF, CR, VT and FF.
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim(char target);
    CString& TrimLeft(char target);
    CString& TrimRight(char target);
    CString& Trim(LPCSTR targets);
    CString& TrimLeft(LPCSTR targets);
    CString& TrimRight(LPCSTR targets);

    // Byte-wise comparisons (<0, 0, >0); NoCase folds ASCII letters of single-byte characters only.
    int Compare(LPCSTR other) const;
    int CompareNoCase(LPCSTR other) const;

    // ASCII case change of single-byte characters; double-byte characters stay as they are.
    CString& MakeUpper();
    CString& MakeLower();

    int Replace(char oldCh, char newCh);
    int Replace(LPCSTR oldText, LPCSTR newText);
    int Remove(char ch);
    int Insert(int index, LPCSTR text);
    int Delete(int index, int count = 1);

    // Writable buffer of at least `minLength` bytes plus a NUL; ReleaseBuffer(-1) takes the length
    // up to the first NUL.
    LPSTR GetBuffer(int minLength = 0);
    LPSTR GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
    friend CString operator+(const CString& a, LPCSTR b) { return CString(a.m_str + (b ? b : "")); }
    friend CString operator+(LPCSTR a, const CString& b) { return CString((a ? a : "") + b.m_str); }
    friend CString operator+(const CString& a, char b) { return CString(a.m_str + b); }
    friend CString operator+(char a, const CString& b) { return CString(std::string(1, a) + b.m_str); }

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, LPCSTR b) { return a.Compare(b) == 0; }
    friend bool operator==(LPCSTR a, const CString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_str != b.m_str; }
    friend bool operator!=(const CString& a, LPCSTR b) { return a.Compare(b) != 0; }
    friend bool operator!=(LPCSTR a, const CString& b) { return b.Compare(a) != 0; }
    friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }

private:
    size_t CharLen(size_t pos) const;
    std::string m_str;
};

// A Korean (or any UTF-8) literal as a CP949 CString, converted once on first use.
#define KSTR(utf8)                                                                                           \
    ([]() -> const CString& {                                                                                \
        static const CString s_text = CString::FromUtf8(utf8);                                               \
        return s_text;                                                                                       \
    }())
