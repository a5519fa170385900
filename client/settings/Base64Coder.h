#pragma once
// Base64Coder: standard-alphabet Base64 without line breaks, with a lenient decoder that never fails.
// A coder owns a plain and a text buffer; a result stays valid until the next call on the same coder.

#include "platform/base/WinTypes.h"

#include <string>

class Base64Coder {
public:
    // Up to 3 plain bytes or up to 4 six-bit values, and how many of them are real.
    struct Group {
        BYTE data[4] = {0, 0, 0, 0};
        BYTE count = 0;
    };

    Base64Coder() = default;
    virtual ~Base64Coder();
    Base64Coder(const Base64Coder&) = delete;
    Base64Coder& operator=(const Base64Coder&) = delete;

    virtual void EncodeText(LPCSTR text);
    virtual void EncodeBytes(const BYTE* data, int length);
    virtual void DecodeText(LPCSTR text);
    virtual void DecodeBytes(const char* text, int length);
    // The Base64 text of `text`; percent-escaped when `escape` is 1.
    virtual LPCSTR EncodeToText(LPCSTR text, int escape);
    virtual LPCSTR DecodeToText(LPCSTR text);
    // Never null: an empty NUL-terminated string before any call.
    virtual LPCSTR PlainData();
    virtual LPCSTR TextData();
    virtual void ReserveText(UINT size);
    virtual void ReservePlain(UINT size);
    virtual void SetText(const char* text, int length);
    virtual void SetPlain(const BYTE* data, int length);
    virtual void EncodeGroup(const Group& plain);
    virtual void DecodeGroup(const Group& values);
    virtual void SplitGroup(const Group& plain, Group& values);
    virtual void JoinGroup(const Group& values, Group& plain);
    virtual bool IsSkippedChar(BYTE c);

    int PlainLength() const { return m_nPlainLength; }
    UINT TextLength() const { return m_nTextLength; }

    // Every byte outside 32..126 and every reserved character becomes "%XX".
    static void UrlEscape(std::string& text);

private:
    static const BYTE* DecodeTable();
    static void Reserve(BYTE*& buffer, UINT& capacity, UINT size);

    BYTE* m_pPlain = nullptr;
    BYTE* m_pText = nullptr;
    UINT m_nPlainCapacity = 0;
    UINT m_nTextCapacity = 0;
    int m_nPlainLength = 0;
    UINT m_nTextLength = 0;
    std::string m_strEscaped;
};
