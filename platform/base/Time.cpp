/*
 * Implements CTime and the Windows clock calls with the C library's time functions. Local
 * conversions call tzset before mktime or localtime_r so a changed TZ takes effect, while UTC ones
 * use timegm and gmtime_r. SYSTEMTIME values come from a broken-down time plus the millisecond
 * part of the realtime clock.
 */
#include "platform/base/Time.h"

#include <chrono>
#include <thread>

namespace {

// Callers pass the calendar month and full year; struct tm counts months from 0 and years from
// 1900, so month 3 becomes tm_mon 2.
struct tm MakeTm(int year, int month, int day, int hour, int minute, int second, int dst) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = dst;
    return t;
}

SYSTEMTIME ToSystemTime(const struct tm& t, long milliseconds) {
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    st.wSecond = static_cast<WORD>(t.tm_sec);
    st.wMilliseconds = static_cast<WORD>(milliseconds);
    return st;
}

} // namespace

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int nDST) {
    tzset();
    // nDST is folded to -1, 0 or 1: -1 lets mktime decide daylight saving, 0 or 1 forces it.
    // mktime normalises out-of-range fields and returns -1 on failure, which is stored as the
    // time.
    struct tm t = MakeTm(year, month, day, hour, minute, second, nDST < 0 ? -1 : nDST > 0 ? 1 : 0);
    m_time = static_cast<__time64_t>(mktime(&t));
}

CTime::CTime(const SYSTEMTIME& st, int nDST)
    : CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST) {}

CTime CTime::FromUtc(int year, int month, int day, int hour, int minute, int second) {
    struct tm t = MakeTm(year, month, day, hour, minute, second, 0);
    // timegm reads the fields as UTC, so no tzset is needed and tm_isdst is ignored.
    return CTime(static_cast<__time64_t>(timegm(&t)));
}

CTime CTime::GetCurrentTime() {
    return CTime(static_cast<__time64_t>(time(nullptr)));
}

bool CTime::GetLocalTm(struct tm* out) const {
    tzset();
    time_t t = static_cast<time_t>(m_time);
    return localtime_r(&t, out) != nullptr;
}

bool CTime::GetGmtTm(struct tm* out) const {
    time_t t = static_cast<time_t>(m_time);
    return gmtime_r(&t, out) != nullptr;
}

CString CTime::Format(LPCSTR format) const {
    struct tm t;
    char buf[128];
    // strftime returns 0 when the text exceeds 127 bytes or expands to nothing, so both give an
    // empty string.
    if (!format || !GetLocalTm(&t) || strftime(buf, sizeof buf, format, &t) == 0)
        return CString();
    return CString(buf);
}

CString CTime::FormatGmt(LPCSTR format) const {
    struct tm t;
    char buf[128];
    if (!format || !GetGmtTm(&t) || strftime(buf, sizeof buf, format, &t) == 0)
        return CString();
    return CString(buf);
}

#define CTIME_FIELD(name, expr)                                                                              \
    int CTime::name() const {                                                                                \
        struct tm t;                                                                                         \
        return GetLocalTm(&t) ? (expr) : 0;                                                                  \
    }
// Each getter converts to local time again and returns 0 if that conversion fails.
CTIME_FIELD(GetYear, t.tm_year + 1900)
CTIME_FIELD(GetMonth, t.tm_mon + 1)
CTIME_FIELD(GetDay, t.tm_mday)
CTIME_FIELD(GetHour, t.tm_hour)
CTIME_FIELD(GetMinute, t.tm_min)
CTIME_FIELD(GetSecond, t.tm_sec)
#undef CTIME_FIELD

void GetLocalTime(SYSTEMTIME* out) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tzset();
    struct tm t;
    localtime_r(&ts.tv_sec, &t);
    *out = ToSystemTime(t, ts.tv_nsec / 1000000);
}

void GetSystemTime(SYSTEMTIME* out) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm t;
    gmtime_r(&ts.tv_sec, &t);
    *out = ToSystemTime(t, ts.tv_nsec / 1000000);
}

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetTickCount() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Truncating the 64-bit millisecond count to DWORD makes it wrap after 2^32 ms, about 49.7
    // days; differences taken in DWORD arithmetic still hold across one wrap.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
