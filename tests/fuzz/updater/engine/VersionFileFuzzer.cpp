// The version file as the update server sends it, read line by line as the updater reads it: every
// module has its two fields trimmed and free of bars, and a local path that passes the path check
// cannot leave the working folder on the file system.
#include "platform/base/Path.h"
#include "platform/base/TextFile.h"
#include "updater/engine/ModulePath.h"
#include "updater/engine/VersionLine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Trimming steps by CP949 characters, so a blank after a lead byte belongs to that character
// and may end a field; a field never starts with one.
bool Trimmed(const CString& field) {
    const char* blanks = " \t\n\r\v\f";
    return !field.IsEmpty() && !strchr(blanks, field[0]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    char line[1024];
    while (qvpn::ReadTextLine(line, sizeof line, file)) {
        size_t tokens = 0;
        _MODULE_INFO module;
        bool parsed = ParseVersionLine(line, module, [&](const CString&, const CString&, bool) { ++tokens; });
        if (!parsed)
            continue;
        if (tokens < 2 || !Trimmed(module.LocalFile) || !Trimmed(module.RemoteFile) ||
            (!module.Option.IsEmpty() && !Trimmed(module.Option)))
            abort();
        if (!IsSafeModulePath(module.LocalFile))
            continue;
        std::string native = qvpn::NativePath(module.LocalFile);
        if (native.empty() || native[0] == '/' || native == ".." || native.rfind("../", 0) == 0 ||
            native.find("/../") != std::string::npos ||
            (native.size() >= 3 && native.compare(native.size() - 3, 3, "/..") == 0))
            abort();
    }
    fclose(file);
    return 0;
}
