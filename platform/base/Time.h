#pragma once
// CTime: whole seconds since 1970-01-01 UTC in 64 bits; broken-down and formatted forms use the
// local zone, which follows TZ.

#include "platform/base/String.h"
#include "platform/base/WinTypes.h"

#include <ctime>

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

class CTime {
public:
    CTime() = default;
    CTime(__time64_t time) : m_time(time) {}
    // From local broken-down time; nDST < 0 lets the zone decide daylight saving.
    CTime(int year, int month, int day, int hour, int minute, int second, int nDST = -1);
    explicit CTime(const SYSTEMTIME& localTime, int nDST = -1);
    // From UTC broken-down time.
    static CTime FromUtc(int year, int month, int day, int hour, int minute, int second);
    static CTime GetCurrentTime();

    __time64_t GetTime() const { return m_time; }
    // strftime rules in the local zone; empty when the time cannot be shown.
    CString Format(LPCSTR format) const;
    CString FormatGmt(LPCSTR format) const;
    bool GetLocalTm(struct tm* out) const;
    bool GetGmtTm(struct tm* out) const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;

    friend bool operator==(CTime a, CTime b) { return a.m_time == b.m_time; }
    friend bool operator!=(CTime a, CTime b) { return a.m_time != b.m_time; }
    friend bool operator<(CTime a, CTime b) { return a.m_time < b.m_time; }
    friend bool operator>(CTime a, CTime b) { return a.m_time > b.m_time; }
    friend bool operator<=(CTime a, CTime b) { return a.m_time <= b.m_time; }
    friend bool operator>=(CTime a, CTime b) { return a.m_time >= b.m_time; }

private:
    __time64_t m_time = 0;
};

// GetLocalTime: the local clock with milliseconds.
void GetLocalTime(SYSTEMTIME* out);
// GetSystemTime: UTC with milliseconds.
void GetSystemTime(SYSTEMTIME* out);
// Sleep: pauses the calling thread.
void Sleep(DWORD milliseconds);
// GetTickCount: milliseconds since an arbitrary start, wrapping at 2^32.
DWORD GetTickCount();
