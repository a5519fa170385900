#include "updater/engine/VersionLine.h"

#include <cstring>

// Trims the line, makes sure it ends with '|', then cuts at each bar. Every token goes to detail,
// and only the non-empty ones go to fields.
int SplitVersionLine(const CString& input, std::vector<CString>& fields, const SplitDetail& detail) {
    CString line(input);
    line.Trim();
    if (line.IsEmpty())
        return 0;
    // The closing bar lets the last field end like the others: " a.dll | b.dll " becomes "a.dll |
    // b.dll|" and gives two fields.
    if (line[line.GetLength() - 1] != '|')
        line += '|';
    int bar = line.Find('|');
    // A line that starts with '|' yields nothing, whatever follows.
    if (bar == 0)
        return 0;
    int count = 0;
    int start = 0;
    while (bar >= 0) {
        CString token = line.Mid(start, bar - start);
        token.Trim();
        // Empty tokens, as between "||", are dropped but still reported to detail.
        bool added = !token.IsEmpty();
        if (added) {
            fields.push_back(token);
            ++count;
        }
        if (detail)
            detail(line, token, added);
        start = bar + 1;
        bar = line.Find('|', start);
    }
    return count;
}

bool ParseVersionLine(LPCSTR line, _MODULE_INFO& module, const SplitDetail& detail) {
    // line must not be null. A line that starts with ';' is a comment.
    if (line[0] == ';' || strlen(line) <= 1)
        return false;
    std::vector<CString> fields;
    if (SplitVersionLine(CString(line), fields, detail) < 2)
        return false;
    // Field one is the local file, two the remote one, three the option. A fourth or later field
    // is ignored.
    module.LocalFile = fields[0];
    module.RemoteFile = fields[1];
    module.Option = fields.size() > 2 ? fields[2] : CString();
    module.Download = 0;
    return true;
}
