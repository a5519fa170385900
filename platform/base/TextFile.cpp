/*
 * Opens C streams by system path and reads lines like a text-mode fgets, so callers get LF-ended
 * lines whatever line ends the file uses.
 */
#include "platform/base/TextFile.h"

#include "platform/base/LastError.h"
#include "platform/base/Path.h"

#include <cerrno>
#include <string>

namespace qvpn {

FILE* OpenStdFile(LPCSTR path, LPCSTR mode) {
    std::string m;
    // Each 't' is dropped before fopen; ReadTextLine does the text-mode CR LF folding.
    for (const char* p = mode ? mode : "r"; *p; ++p) {
        if (*p != 't')
            m += *p;
    }
    if (m.find('e') == std::string::npos)
        m += 'e'; // not inherited by programs we start
    FILE* f = fopen(NativePath(path).c_str(), m.c_str());
    if (!f)
        SetLastErrorFromErrno(errno);
    return f;
}

char* ReadTextLine(char* buffer, int size, FILE* file) {
    if (!buffer || size <= 0 || !file)
        return nullptr;
    int n = 0;
    while (n < size - 1) {
        int c = getc(file);
        if (c == EOF)
            break;
        // Only CR followed by LF becomes LF; a lone CR is kept and the next byte pushed back, so
        // "a\rb\n" reads as "a\rb\n".
        if (c == '\r') {
            int next = getc(file);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                ungetc(next, file);
        }
        buffer[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buffer[n] = '\0';
    // An empty read happens only at end of file.
    return n == 0 ? nullptr : buffer;
}

} // namespace qvpn
