/*
 * Implements the platform's INI readers. Each call loads the whole file, converts it to CP949 when
 * it is valid UTF-8, and scans it line by line for the first matching section and key. Nothing is
 * cached, so every lookup sees the file as it is at that moment.
 */
#include "platform/base/Profile.h"

#include "platform/base/CodePage.h"
#include "platform/base/LastError.h"
#include "platform/base/Path.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string TrimBlanks(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

bool EqualNoCase(const std::string& a, const char* b) {
    size_t n = strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Checks only the lead-byte patterns and that each lead byte is followed by the right number of
// 10xxxxxx bytes. A lead byte of 0x80–0xBF or 0xF8 and above fails.
bool IsValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
        // When continuation bytes are needed, i + extra must still fall inside the text, so a
        // sequence cut off at the end fails.
        if (extra == 9 || i + extra >= text.size() + (extra == 0 ? 1 : 0))
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

// The whole file in CP949, or nothing when it cannot be read.
std::optional<std::string> LoadProfile(LPCSTR fileName) {
    std::ifstream in(qvpn::NativePath(fileName), std::ios::binary);
    if (!in) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // A UTF-8 byte-order mark is dropped before the check, so a file saved with one is still read
    // as UTF-8.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    // Plain ASCII also passes the check and goes through the conversion.
    if (IsValidUtf8(text))
        return qvpn::Utf8ToCp949(text);
    return text;
}

std::optional<std::string> FindValue(const std::string& text, LPCSTR section, LPCSTR key) {
    std::istringstream lines(text);
    std::string line;
    bool inSection = false;
    // Lines starting with ';' are comments, but '#' lines are not. Every '[' line sets inSection
    // afresh, so keys are looked up only inside sections with the right name. The first matching
    // key wins over later duplicates, even across repeated sections.
    while (std::getline(lines, line)) {
        std::string t = TrimBlanks(line);
        if (t.empty() || t[0] == ';')
            continue;
        if (t[0] == '[') {
            size_t close = t.find(']');
            // A header with no ']' clears inSection, so the keys after it are ignored until the
            // next valid header.
            inSection =
                close != std::string::npos && EqualNoCase(TrimBlanks(t.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection)
            continue;
        size_t eq = t.find('=');
        // The key is everything before the first '=', trimmed; a line with no '=' is skipped.
        if (eq == std::string::npos || !EqualNoCase(TrimBlanks(t.substr(0, eq)), key))
            continue;
        std::string value = TrimBlanks(t.substr(eq + 1));
        // Only a matching pair of quotes is removed: "a b" in double quotes gives a b, while a
        // value opened with '"' and closed with '\'' is kept whole.
        if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                                  (value.front() == '\'' && value.back() == '\'')))
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

} // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
    // With no room even for a NUL, nothing is written and 0 is returned.
    if (!buffer || size == 0)
        return 0;
    // The default is trimmed like a value read from the file. It is used for a missing file,
    // section or key, and when the section, key or file name is null.
    std::string value = TrimBlanks(defaultValue ? defaultValue : "");
    if (section && key && fileName) {
        std::optional<std::string> text = LoadProfile(fileName);
        if (text) {
            std::optional<std::string> found = FindValue(*text, section, key);
            if (found)
                value = *found;
        }
    }
    // Example: value "hello" with size 4 copies "hel" and returns 3.
    size_t n = value.size() < size - 1 ? value.size() : size - 1;
    memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (!section || !key || !fileName)
        return static_cast<UINT>(defaultValue);
    std::optional<std::string> text = LoadProfile(fileName);
    if (!text)
        return static_cast<UINT>(defaultValue);
    std::optional<std::string> found = FindValue(*text, section, key);
    if (!found)
        return static_cast<UINT>(defaultValue);
    // strtol reads an optional sign and then digits: "12abc" gives 12, "abc" gives 0, and "-1"
    // wraps to 4294967295 as a UINT.
    return static_cast<UINT>(strtol(found->c_str(), nullptr, 10));
}
