/*
 * Implements the updater's log writer. The name is cut to 19 characters. WriteLog formats the
 * message, then the virtual WriteLine drops levels above the threshold, stamps the local time,
 * converts the line to UTF-8 and flushes each line.
 */
#include "updater/engine/LogWriter.h"

#include "platform/base/CodePage.h"
#include "platform/base/TextFile.h"
#include "platform/base/Time.h"

#include <cstdarg>
#include <cstring>
#include <string>

CLogWriter::CLogWriter(LPCSTR name, int threshold) : m_nThreshold(threshold) {
    memset(m_szName, 0, sizeof m_szName);
    if (name)
        strncpy(m_szName, name, sizeof m_szName - 1);
}

CLogWriter::~CLogWriter() {
    if (m_pFile) {
        fflush(m_pFile);
        fclose(m_pFile);
    }
}

void CLogWriter::OpenLogFile(LPCSTR path) {
    if (m_pFile)
        fclose(m_pFile);
    m_pFile = qvpn::OpenStdFile(path, "w");
}

void CLogWriter::WriteLog(int level, LPCSTR format, ...) {
    if (!format)
        return;
    char message[10240];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    WriteLine(level, m_szName, message);
}

void CLogWriter::WriteLine(int level, LPCSTR name, LPCSTR text) {
    // A higher level means more detail, so with a threshold of 3, levels 1 to 3 are written.
    if (level > m_nThreshold || !m_pFile)
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[100];
    snprintf(stamp, sizeof stamp, "%02d-%02d %02d:%02d:%02d:%03d", now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond, now.wMilliseconds);
    // Thread-local storage keeps threads that log at the same time from sharing this buffer.
    static thread_local char line[20480];
    snprintf(line, sizeof line, "%s | %2d |  %s |\t%s", stamp, level, name, text);
    std::string utf8 = qvpn::Cp949ToUtf8(line);
    fprintf(m_pFile, "%s\n", utf8.c_str());
    fflush(m_pFile);
}
