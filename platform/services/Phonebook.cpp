/*
 * Reads and writes RASENTRYA entries as INI-like sections of a UTF-8 text file, converting entry
 * names and text fields to and from CP949. A table gives each property's key, kind and offset in
 * the struct, so writing and parsing walk the same list. Every public method locks the file, reads
 * it whole and splits it into sections at their header lines. Write then splices the new section
 * over the old one, or appends it, and replaces the file in one go. Read matches keys
 * case-insensitively and skips unknown keys and bad values, leaving those fields zero.
 */
#include "platform/services/Phonebook.h"

#include "platform/base/CodePage.h"
#include "platform/base/LastError.h"
#include "platform/base/String.h"
#include "platform/base/TextScan.h"
#include "platform/services/LockedFile.h"
#include "platform/services/UserFolders.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace qvpn {

namespace {

// A cap of one mebibyte, passed to every read and checked before Write replaces the file.
const size_t kMaxFileBytes = 1 << 20;

enum class Kind { Number, Text, Address };

// An offset into RASENTRYA. Numbers are copied as a DWORD and addresses as four bytes, so width
// matters only for Text.
struct Field {
    const char* key;
    Kind kind;
    size_t offset;
    size_t width; // bytes of a text field, NUL included
};

// The macros take the offset, and for text the array size, from RASENTRYA itself, so the table
// follows the struct's layout.
#define NUMBER(key, member)                                                                                  \
    { key, Kind::Number, offsetof(RASENTRYA, member), 0 }
#define TEXT(key, member)                                                                                    \
    { key, Kind::Text, offsetof(RASENTRYA, member), sizeof(RASENTRYA::member) }
#define ADDRESS(key, member)                                                                                 \
    { key, Kind::Address, offsetof(RASENTRYA, member), 0 }

// Every property an entry keeps, in the order they are written.
const Field kFields[] = {
    NUMBER("Type", dwType),
    NUMBER("Options", dwfOptions),
    NUMBER("Options2", dwfOptions2),
    NUMBER("Options3", dwfOptions3),
    TEXT("DeviceType", szDeviceType),
    TEXT("DeviceName", szDeviceName),
    TEXT("PhoneNumber", szLocalPhoneNumber),
    TEXT("AreaCode", szAreaCode),
    NUMBER("CountryID", dwCountryID),
    NUMBER("CountryCode", dwCountryCode),
    NUMBER("NetProtocols", dwfNetProtocols),
    NUMBER("FramingProtocol", dwFramingProtocol),
    NUMBER("FrameSize", dwFrameSize),
    NUMBER("EncryptionType", dwEncryptionType),
    NUMBER("VpnStrategy", dwVpnStrategy),
    NUMBER("CustomAuthKey", dwCustomAuthKey),
    NUMBER("Channels", dwChannels),
    NUMBER("SubEntries", dwSubEntries),
    NUMBER("DialMode", dwDialMode),
    NUMBER("DialExtraPercent", dwDialExtraPercent),
    NUMBER("DialExtraSampleSeconds", dwDialExtraSampleSeconds),
    NUMBER("HangUpExtraPercent", dwHangUpExtraPercent),
    NUMBER("HangUpExtraSampleSeconds", dwHangUpExtraSampleSeconds),
    NUMBER("IdleDisconnectSeconds", dwIdleDisconnectSeconds),
    NUMBER("RedialCount", dwRedialCount),
    NUMBER("RedialPause", dwRedialPause),
    NUMBER("TcpWindowSize", dwTcpWindowSize),
    ADDRESS("IpAddress", ipaddr),
    ADDRESS("DnsAddress", ipaddrDns),
    ADDRESS("DnsAltAddress", ipaddrDnsAlt),
    ADDRESS("WinsAddress", ipaddrWins),
    ADDRESS("WinsAltAddress", ipaddrWinsAlt),
    TEXT("DnsSuffix", szDnsSuffix),
    TEXT("Script", szScript),
    TEXT("AutodialDll", szAutodialDll),
    TEXT("AutodialFunc", szAutodialFunc),
    TEXT("CustomDialDll", szCustomDialDll),
    TEXT("X25PadType", szX25PadType),
    TEXT("X25Address", szX25Address),
    TEXT("X25Facilities", szX25Facilities),
    TEXT("X25UserData", szX25UserData),
    TEXT("PrerequisitePbk", szPrerequisitePbk),
    TEXT("PrerequisiteEntry", szPrerequisiteEntry),
};

#undef NUMBER
#undef TEXT
#undef ADDRESS

// One "[name]" section: its CP949 name and where its lines are in the file.
struct Section {
    std::string name;
    // Byte offsets into the whole file. end is the next header's start, so blank and comment lines
    // after a section belong to it.
    size_t begin = 0; // the header line
    size_t end = 0;   // one past its last line
};

// A trimmed line that starts with '[' and ends with ']' opens a section and closes the one before
// it; text before the first header belongs to no section. Example: "[a]\nk=1\n\n[b]\n" gives a at
// 0..9 and b at 9..13.
std::vector<Section> Sections(const std::string& text) {
    std::vector<Section> sections;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t newline = text.find('\n', pos);
        size_t next = newline == std::string::npos ? text.size() : newline + 1;
        std::string_view line = TrimBlanks(std::string_view(text).substr(pos, next - pos));
        // If the trim kept the line's newline, the newline is removed and the rest is trimmed
        // again.
        if (!line.empty() && line.back() == '\n')
            line = TrimBlanks(line.substr(0, line.size() - 1));
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            if (!sections.empty())
                sections.back().end = pos;
            Section s;
            // Kept in CP949, so it compares directly with the CP949 names the public methods take.
            s.name = Utf8ToCp949(line.substr(1, line.size() - 2));
            s.begin = pos;
            sections.push_back(s);
        }
        pos = next;
    }
    if (!sections.empty())
        sections.back().end = text.size();
    return sections;
}

// The first section that matches without regard to case is returned; a duplicated header is never
// matched past its first copy.
const Section* FindSection(const std::vector<Section>& sections, const std::string& name) {
    const Section* found = nullptr;
    for (const Section& s : sections)
        if (!found && CString(s.name).CompareNoCase(name.c_str()) == 0)
            found = &s;
    return found;
}

// A newline or another control byte in a name or value would split or corrupt a line of the file.
bool HasControl(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// The bytes of a text field up to its NUL (the whole width when it has none).
std::string_view FieldText(const RASENTRYA& entry, const Field& f) {
    // strnlen stops at the width, so a field with no NUL is not read past its end.
    const char* p = reinterpret_cast<const char*>(&entry) + f.offset;
    return std::string_view(p, strnlen(p, f.width));
}

// False for a text that fills its field without a NUL or that a line cannot hold.
bool Serialize(const std::string& name, const RASENTRYA& entry, std::string& out) {
    out = "[" + Cp949ToUtf8(name) + "]\n";
    for (const Field& f : kFields) {
        const char* p = reinterpret_cast<const char*>(&entry) + f.offset;
        char number[32];
        switch (f.kind) {
        case Kind::Number: {
            DWORD v;
            memcpy(&v, p, sizeof v);
            snprintf(number, sizeof number, "%u", static_cast<unsigned>(v));
            out += std::string(f.key) + "=" + number + "\n";
            break;
        }
        case Kind::Address: {
            const unsigned char* a = reinterpret_cast<const unsigned char*>(p);
            snprintf(number, sizeof number, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
            out += std::string(f.key) + "=" + number + "\n";
            break;
        }
        case Kind::Text: {
            std::string_view text = FieldText(entry, f);
            // A text of exactly width bytes had no NUL inside the field.
            if (text.size() == f.width || HasControl(text))
                return false;
            out += std::string(f.key) + "=" + Cp949ToUtf8(text) + "\n";
            break;
        }
        }
    }
    return true;
}

// A value that is not a decimal, or that exceeds the limit, is rejected, and the caller leaves the
// field as it was.
bool ParseUnsigned(std::string_view text, unsigned long long limit, unsigned long long& value) {
    uint64_t n = 0;
    if (!ParseDecimal(text, 10, n) || n > limit)
        return false;
    value = n;
    return true;
}

// A value that does not parse is ignored, so the field keeps its zero from Read's memset. A later
// line with the same key overwrites an earlier one.
void ParseValue(const Field& f, std::string_view value, RASENTRYA& entry) {
    char* p = reinterpret_cast<char*>(&entry) + f.offset;
    unsigned long long v = 0;
    switch (f.kind) {
    case Kind::Number:
        if (ParseUnsigned(value, 0xFFFFFFFFull, v)) {
            DWORD d = static_cast<DWORD>(v);
            memcpy(p, &d, sizeof d);
        }
        break;
    case Kind::Address: {
        unsigned char bytes[4];
        for (int i = 0; i < 4; ++i) {
            size_t dot = i < 3 ? value.find('.') : value.size();
            if (dot == std::string_view::npos || !ParseUnsigned(value.substr(0, dot), 255, v))
                return;
            bytes[i] = static_cast<unsigned char>(v);
            value.remove_prefix(i < 3 ? dot + 1 : dot);
        }
        memcpy(p, bytes, sizeof bytes);
        break;
    }
    case Kind::Text: {
        std::string text = Utf8ToCp949(value);
        // A converted text with no room left for its NUL is dropped, not cut.
        if (text.size() < f.width) {
            memset(p, 0, f.width);
            memcpy(p, text.data(), text.size());
        }
        break;
    }
    }
}

} // namespace

std::string Phonebook::DefaultPath() {
    return UserFolder("XDG_CONFIG_HOME", ".config") + "/quorilan-vpn/rasphone.pbk";
}

// The length is counted in bytes of the name as given; ']' is refused because it would end the
// header early.
bool Phonebook::IsValidEntryName(const std::string& entryName) {
    return !entryName.empty() && entryName.size() <= RAS_MaxEntryName && !HasControl(entryName) &&
           entryName.find(']') == std::string::npos && entryName.front() != ' ' && entryName.back() != ' ';
}

// A lock that cannot be taken is reported as a phonebook that cannot be opened, and a failed read
// as a damaged one.
DWORD Phonebook::Validate(const std::string& entryName) const {
    if (!IsValidEntryName(entryName))
        return ERROR_INVALID_NAME;
    LockedFile file(m_path);
    std::string text;
    if (!file.Held())
        return ERROR_CANNOT_OPEN_PHONEBOOK;
    if (!file.Read(text, kMaxFileBytes))
        return ERROR_CORRUPT_PHONEBOOK;
    return FindSection(Sections(text), entryName) ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
}

DWORD Phonebook::Write(const std::string& entryName, const RASENTRYA& entry) const {
    if (!IsValidEntryName(entryName))
        return ERROR_INVALID_NAME;
    std::string section;
    // The section is built before the lock is taken, so a text that cannot be written fails
    // without touching the file.
    if (!Serialize(entryName, entry, section))
        return ERROR_INVALID_PARAMETER;
    LockedFile file(m_path);
    std::string text;
    if (!file.Held())
        return ERROR_CANNOT_WRITE_PHONEBOOK;
    if (!file.Read(text, kMaxFileBytes))
        return ERROR_CORRUPT_PHONEBOOK;
    std::vector<Section> sections = Sections(text);
    // Example: writing a into "[a]\nk=1\n\n[b]\n" replaces bytes 0..9. The new section is followed
    // by "\n" and then "[b]\n", so the blank line between the sections survives.
    if (const Section* old = FindSection(sections, entryName)) {
        // A blank line ends the section as written; keep what followed it in place.
        std::string tail = text.substr(old->end);
        text = text.substr(0, old->begin) + section + (tail.empty() ? "" : "\n") + tail;
    } else {
        // A new entry goes at the end after one blank line; a last line with no newline is
        // finished first.
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        if (!text.empty())
            text += '\n';
        text += section;
    }
    // The limit is checked on the result, so the next Read can still load the whole file.
    if (text.size() > kMaxFileBytes)
        return ERROR_CANNOT_WRITE_PHONEBOOK;
    return file.Replace(text) ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_CANNOT_WRITE_PHONEBOOK);
}

// The whole entry is zeroed and the size field set before parsing, so properties missing from the
// section read as zero. Blank lines, lines starting with ';' or '#', lines without '=' and unknown
// keys are skipped; the header line matches no key.
DWORD Phonebook::Read(const std::string& entryName, RASENTRYA& entry) const {
    LockedFile file(m_path);
    std::string text;
    if (!file.Held())
        return ERROR_CANNOT_OPEN_PHONEBOOK;
    if (!file.Read(text, kMaxFileBytes))
        return ERROR_CORRUPT_PHONEBOOK;
    std::vector<Section> sections = Sections(text);
    const Section* s = FindSection(sections, entryName);
    if (!s)
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    memset(&entry, 0, sizeof entry);
    entry.dwSize = RASENTRYA_SIZE;
    std::string_view body = std::string_view(text).substr(s->begin, s->end - s->begin);
    while (!body.empty()) {
        size_t newline = body.find('\n');
        std::string_view line = TrimBlanks(body.substr(0, newline));
        // A last line with no newline takes the rest of the body.
        body.remove_prefix(newline == std::string_view::npos ? body.size() : newline + 1);
        size_t eq = line.find('=');
        if (line.empty() || line.front() == ';' || line.front() == '#' || eq == std::string_view::npos)
            continue;
        std::string_view key = TrimBlanks(line.substr(0, eq));
        // Every table row is compared, case-insensitively.
        for (const Field& f : kFields)
            if (CString(std::string(key)).CompareNoCase(f.key) == 0)
                ParseValue(f, TrimBlanks(line.substr(eq + 1)), entry);
    }
    return ERROR_SUCCESS;
}

} // namespace qvpn
