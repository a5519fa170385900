#include "updater/engine/ModulePath.h"

#include "platform/base/Path.h"

#include <string>

namespace {

bool HasParentPart(const std::string& native) {
    size_t start = 0;
    for (;;) {
        size_t end = native.find('/', start);
        std::string part = native.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..")
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

bool IsSafeModulePath(const CString& path) {
    if (path.IsEmpty() || path[0] == '\\' || path[0] == '/' || (path.GetLength() >= 2 && path[1] == ':'))
        return false;
    // Byte-wise as well: a lead byte may hide a '\' from a search that steps by characters, but
    // not from the file API, which sees the text after conversion.
    std::string raw = path.Str();
    for (char& c : raw) {
        if (c == '\\')
            c = '/';
    }
    std::string native = qvpn::NativePath(path);
    if (native.empty() || native[0] == '/' || raw[0] == '/')
        return false;
    if (HasParentPart(raw) || HasParentPart(native))
        return false;
    return !EndsWith(raw, kDownloadSuffix) && !EndsWith(native, kDownloadSuffix);
}
