/*
 * Converts bytes to standard Base64 and back through two buffers the coder owns. Encoding copies
 * the input into the plain buffer and turns each 3-byte group into four alphabet characters with
 * '=' padding in the text buffer. Decoding copies the input minus skipped bytes into the text
 * buffer, maps each 4-character group through a 256-entry table and joins it into 3 bytes. Every
 * reserve zero-fills its buffer, so the bytes after the written length read as NUL.
 */
#include "client/settings/Base64Coder.h"

#include <cstring>
#include <new>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Table values outside 0..63: kInvalid for bytes outside the alphabet, kPad for '='. Decoding does
// not reject kInvalid; it enters JoinGroup like any other value.
const BYTE kInvalid = 254;
const BYTE kPad = 255;

} // namespace

Base64Coder::~Base64Coder() {
    delete[] m_pPlain;
    delete[] m_pText;
}

// Built once; 'A' (65) maps to 0, and so does 193, the same byte with bit 7 set.
const BYTE* Base64Coder::DecodeTable() {
    // Bit 7 is ignored: a byte with it set decodes as the byte without it.
    static const struct Table {
        BYTE entries[256];
        Table() {
            memset(entries, kInvalid, sizeof entries);
            for (int i = 0; i < 64; ++i) {
                BYTE c = static_cast<BYTE>(kAlphabet[i]);
                entries[c] = static_cast<BYTE>(i);
                entries[c + 128] = static_cast<BYTE>(i);
            }
            entries['='] = kPad;
            entries['=' + 128] = kPad;
        }
    } s_table;
    return s_table.entries;
}

// Grows to the next multiple of 4096 strictly above size (0 gives 4096, 4096 gives 8192), dropping
// the old contents instead of copying them, and zero-fills the whole buffer even when it was
// already big enough.
void Base64Coder::Reserve(BYTE*& buffer, UINT& capacity, UINT size) {
    if (capacity < size || !buffer) {
        UINT newCapacity = (size / 4096 + 1) * 4096;
        delete[] buffer;
        buffer = nullptr;
        capacity = 0;
        buffer = new BYTE[newCapacity];
        capacity = newCapacity;
    }
    memset(buffer, 0, capacity);
}

void Base64Coder::ReserveText(UINT size) {
    Reserve(m_pText, m_nTextCapacity, size);
    m_nTextLength = 0;
}

void Base64Coder::ReservePlain(UINT size) {
    Reserve(m_pPlain, m_nPlainCapacity, size);
    m_nPlainLength = 0;
}

// Skipped bytes are dropped, so "QU J" followed by a line feed is stored as "QUJ".
void Base64Coder::SetText(const char* text, int length) {
    ReserveText(static_cast<UINT>(length));
    for (int i = 0; i < length; ++i) {
        BYTE c = static_cast<BYTE>(text[i]);
        if (!IsSkippedChar(c))
            m_pText[m_nTextLength++] = c;
    }
}

void Base64Coder::SetPlain(const BYTE* data, int length) {
    ReservePlain(static_cast<UINT>(length));
    if (length > 0)
        memcpy(m_pPlain, data, static_cast<size_t>(length));
    m_nPlainLength = length;
}

// Bytes 7 to 13 take in tab, line feed and carriage return.
bool Base64Coder::IsSkippedChar(BYTE c) {
    return (c >= 7 && c <= 13) || c == 32;
}

// "Man" (77, 97, 110) splits into 19, 22, 5, 46, which EncodeGroup writes as "TWFu".
void Base64Coder::SplitGroup(const Group& plain, Group& values) {
    BYTE b0 = plain.data[0], b1 = plain.data[1], b2 = plain.data[2];
    values.data[0] = static_cast<BYTE>(b0 >> 2);
    values.data[1] = static_cast<BYTE>(((b0 << 4) | (b1 >> 4)) & 63);
    values.data[2] = static_cast<BYTE>(((b1 << 2) | (b2 >> 6)) & 63);
    values.data[3] = static_cast<BYTE>(b2 & 63);
    values.count = 4;
}

// The inverse of SplitGroup: 19, 22, 5, 46 gives back 77, 97, 110.
void Base64Coder::JoinGroup(const Group& values, Group& plain) {
    BYTE x0 = values.data[0], x1 = values.data[1], x2 = values.data[2], x3 = values.data[3];
    plain.data[0] = static_cast<BYTE>((x0 << 2) | ((x1 >> 4) & 3));
    plain.data[1] = static_cast<BYTE>((x1 << 4) | ((x2 >> 2) & 15));
    plain.data[2] = static_cast<BYTE>((x2 << 6) | (x3 & 63));
    plain.count = 3;
}

// A short group has zeros in its missing bytes, so "M" gives "TQ" and the padding makes "TQ==".
void Base64Coder::EncodeGroup(const Group& plain) {
    Group values;
    SplitGroup(plain, values);
    BYTE* out = m_pText + m_nTextLength;
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<BYTE>(kAlphabet[values.data[i]]);
    if (plain.count == 1)
        out[2] = out[3] = '=';
    else if (plain.count == 2)
        out[3] = '=';
    m_nTextLength += 4;
}

// Writes three bytes at the current plain length without advancing it; the caller does that.
void Base64Coder::DecodeGroup(const Group& values) {
    Group plain;
    JoinGroup(values, plain);
    memcpy(m_pPlain + m_nPlainLength, plain.data, 3);
}

void Base64Coder::EncodeBytes(const BYTE* data, int length) {
    if (length < 0)
        length = 0;
    SetPlain(data, length);
    // Twice the input is always room enough: the output is 4 bytes per 3, and small inputs get
    // 4096 bytes anyway.
    ReserveText(static_cast<UINT>(length) * 2);
    int i = 0;
    for (; i + 3 <= length; i += 3) {
        Group g;
        memcpy(g.data, m_pPlain + i, 3);
        g.count = 3;
        EncodeGroup(g);
    }
    if (i < length) {
        Group g;
        g.count = static_cast<BYTE>(length - i);
        memcpy(g.data, m_pPlain + i, g.count);
        EncodeGroup(g);
    }
}

void Base64Coder::EncodeText(LPCSTR text) {
    if (!text)
        return;
    EncodeBytes(reinterpret_cast<const BYTE*>(text), static_cast<int>(strlen(text)));
}

void Base64Coder::DecodeBytes(const char* text, int length) {
    const BYTE* table = DecodeTable();
    if (length < 0)
        length = 0;
    SetText(text, length);
    ReservePlain(static_cast<UINT>(length));
    UINT i = 0;
    for (; i + 4 <= m_nTextLength; i += 4) {
        Group values;
        for (int k = 0; k < 4; ++k)
            values.data[k] = table[m_pText[i + k]];
        // Padding in the last two places reads as zero, yet the length still grows by 3, so "TQ=="
        // gives PlainLength 3 with the bytes 'M', 0, 0, which as a string reads "M".
        for (int k = 2; k < 4; ++k)
            if (values.data[k] == kPad)
                values.data[k] = 0;
        values.count = 4;
        DecodeGroup(values);
        m_nPlainLength += 3;
    }
    // One to three characters left after the last full group are decoded from a zero-filled group,
    // and the length grows by their count.
    UINT rest = m_nTextLength - i;
    if (rest > 0) {
        Group values;
        for (UINT k = 0; k < rest; ++k) {
            BYTE v = table[m_pText[i + k]];
            values.data[k] = v == kPad ? 0 : v;
        }
        values.count = static_cast<BYTE>(rest);
        DecodeGroup(values);
        m_nPlainLength += static_cast<int>(rest);
    }
}

void Base64Coder::DecodeText(LPCSTR text) {
    if (!text)
        return;
    DecodeBytes(text, static_cast<int>(strlen(text)));
}

// With escape 1 the text is copied into m_strEscaped and escaped, so '+', '/' and '=' become %2B,
// %2F and %3D; any other value returns the text buffer itself.
LPCSTR Base64Coder::EncodeToText(LPCSTR text, int escape) {
    EncodeText(text);
    if (escape != 1)
        return TextData();
    m_strEscaped.assign(TextData(), m_nTextLength);
    UrlEscape(m_strEscaped);
    return m_strEscaped.c_str();
}

LPCSTR Base64Coder::DecodeToText(LPCSTR text) {
    DecodeText(text);
    return PlainData();
}

// Before any call this reserves an all-zero 4096-byte buffer, which reads as an empty string.
LPCSTR Base64Coder::PlainData() {
    if (!m_pPlain)
        ReservePlain(0);
    return reinterpret_cast<LPCSTR>(m_pPlain);
}

LPCSTR Base64Coder::TextData() {
    if (!m_pText)
        ReserveText(0);
    return reinterpret_cast<LPCSTR>(m_pText);
}

// A space becomes %20, and a byte 0xC3 becomes %C3.
void Base64Coder::UrlEscape(std::string& text) {
    static const char kReserved[] = " \"#$%&+,/:;<=>?@[\\]^`{|}~";
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 32 || c > 126 || strchr(kReserved, ch)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    text.swap(out);
}
