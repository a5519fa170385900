// Reads every key the updater asks for from an INI file made of the fuzzer's bytes.
#include "platform/base/Profile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The temporary file is made once per process and reused by every input. Opening it with "wb"
    // below truncates the previous input first.
    static const std::string path = [] {
        char name[] = "/tmp/fuzz-profile-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    static const char* const keys[][2] = {{"SERVER", "Remote Address"},      {"SERVER", "Protocol"},
                                          {"SERVER", "Login Name"},          {"SERVER", "Login Password"},
                                          {"SERVER", "Remote Version File"}, {"LOCAL", "Local Version File"},
                                          {"LOCAL", "Default Exec File"},    {"server", "remote address"}};
    char buffer[512];
    for (const auto& k : keys) {
        DWORD n = GetPrivateProfileStringA(k[0], k[1], "", buffer, sizeof buffer, path.c_str());
        // The returned count must fit in the buffer, and the string must end exactly at that
        // count.
        if (n >= sizeof buffer || buffer[n] != '\0')
            abort();
    }
    char tiny[2];
    // A two-byte buffer with a longer default drives the truncating path; only that the call
    // returns is tested.
    GetPrivateProfileStringA("SERVER", "Remote Address", "default", tiny, sizeof tiny, path.c_str());
    // The integer result is not checked; the call just has to finish on any file contents.
    GetPrivateProfileIntA("SERVER", "Remote Port", 0, path.c_str());
    return 0;
}
