/*
 * Converts between broken-down UTC times and FILETIME tick counts (100-ns units since 1601), both
 * ways through Unix seconds: one way checks the fields and builds seconds with CTime::FromUtc, the
 * other splits the ticks and breaks the seconds down with gmtime_r. Each failure sets
 * ERROR_INVALID_PARAMETER as the last error.
 */
#include "platform/base/LastError.h"
#include "platform/services/Internet.h"

#include <ctime>

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDelta = 116444736000000000LL;

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A second of 60 is refused, and wDayOfWeek is never read.
    if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
        st->wDay < 1 || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // February gets 29 days only in leap years: 2024-02-29 passes, 2023-02-29 fails.
    int monthDays = kDays[st->wMonth - 1] + (st->wMonth == 2 && IsLeap(st->wYear) ? 1 : 0);
    if (st->wDay > monthDays) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t seconds =
        CTime::FromUtc(st->wYear, st->wMonth, st->wDay, st->wHour, st->wMinute, st->wSecond).GetTime();
    // Example: 1970-01-01 00:00:00.500 gives 0 seconds, so ticks = 5,000,000 + kEpochDelta.
    int64_t ticks = seconds * 10000000LL + st->wMilliseconds * 10000LL + kEpochDelta;
    ft->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
    ft->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
    if (!ft || !st) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint64_t ticks = (static_cast<uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
    // Counts above the signed 64-bit maximum are refused so that the signed cast below keeps the
    // value.
    if (ticks > 0x7FFFFFFFFFFFFFFFull) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t since1970 = static_cast<int64_t>(ticks) - kEpochDelta;
    // Floor division for times before 1970: one tick before the epoch gives seconds = -1 and rest
    // = 9,999,999, read as 999 ms.
    int64_t seconds = since1970 >= 0 ? since1970 / 10000000LL : (since1970 - 9999999) / 10000000LL;
    int64_t rest = since1970 - seconds * 10000000LL;
    time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    if (!gmtime_r(&t, &tm)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    st->wYear = static_cast<WORD>(tm.tm_year + 1900);
    st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st->wDay = static_cast<WORD>(tm.tm_mday);
    st->wHour = static_cast<WORD>(tm.tm_hour);
    st->wMinute = static_cast<WORD>(tm.tm_min);
    st->wSecond = static_cast<WORD>(tm.tm_sec);
    st->wMilliseconds = static_cast<WORD>(rest / 10000);
    return TRUE;
}
