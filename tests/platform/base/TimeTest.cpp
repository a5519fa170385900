/*
 * Checks CTime's conversions between broken-down local or UTC times and seconds since the epoch,
 * and its formatting, under a fixed TZ. ZoneGuard sets TZ for one test and restores it afterwards.
 * A parameterised suite runs the same checks in a zone nine hours ahead of UTC and in UTC. Further
 * tests compare the local and UTC system clocks and format with empty or null patterns.
 */
#include "platform/base/Time.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Sets TZ for its lifetime, then puts back the earlier value, or removes TZ if none was set, so a
// zone change does not carry into later tests.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        const char* old = getenv("TZ");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv("TZ", zone, 1);
        // tzset makes the C library read TZ again; without it, local conversions would keep the
        // old zone.
        tzset();
    }
    ~ZoneGuard() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

struct ZoneCase {
    const char* zone;
    __time64_t localNoon; // 2024-01-31 12:00:00 local
    const char* epochText;
};

class CTimeZones : public testing::TestWithParam<ZoneCase> {};

TEST_P(CTimeZones, LocalAndUtcConversions) {
    const ZoneCase& c = GetParam();
    ZoneGuard zone(c.zone);
    CTime local(2024, 1, 31, 12, 0, 0);
    EXPECT_EQ(local.GetTime(), c.localNoon);
    EXPECT_EQ(local.Format("%Y-%m-%d %H:%M:%S"), "2024-01-31 12:00:00");
    // FromUtc does not depend on TZ, so this count of seconds is the same in every case.
    EXPECT_EQ(CTime::FromUtc(2024, 1, 31, 12, 0, 0).GetTime(), 1706702400);
    EXPECT_EQ(CTime(0).Format("%Y-%m-%d %H:%M:%S"), c.epochText);
    EXPECT_EQ(CTime(0).FormatGmt("%Y-%m-%d %H:%M:%S"), "1970-01-01 00:00:00");
    // Win32 field order: year, month, day of week, day, hour, minute, second, milliseconds.
    SYSTEMTIME st = {2024, 1, 3, 31, 12, 0, 0, 0};
    EXPECT_EQ(CTime(st).GetTime(), c.localNoon);
    EXPECT_EQ(local.GetHour(), 12);
    EXPECT_EQ(local.GetDay(), 31);
}

// Seoul is UTC+9, so its local noon is 1706702400 - 32400 = 1706670000 seconds.
INSTANTIATE_TEST_SUITE_P(Zones, CTimeZones,
                         testing::Values(ZoneCase{"Asia/Seoul", 1706702400 - 9 * 3600, "1970-01-01 09:00:00"},
                                         ZoneCase{"UTC", 1706702400, "1970-01-01 00:00:00"}));

TEST(CTimeTest, LocalClockWithMilliseconds) {
    ZoneGuard zone("Asia/Seoul");
    SYSTEMTIME local;
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    GetLocalTime(&local);
    EXPECT_LT(local.wMilliseconds, 1000);
    __time64_t fromLocal = CTime(local).GetTime();
    __time64_t fromUtc =
        CTime::FromUtc(utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond).GetTime();
    // The clocks are read one after the other and compared in whole seconds, so a second boundary
    // passing between the reads is allowed for.
    EXPECT_LE(std::llabs(fromLocal - fromUtc), 2) << "both clocks read the same instant";
    CTime now = CTime::GetCurrentTime();
    EXPECT_GT(now.GetTime(), 1700000000);
}

TEST(CTimeTest, UnformattableTimeGivesEmptyText) {
    // Both an empty pattern and a null pattern give empty text rather than failing.
    EXPECT_EQ(CTime(0).Format(""), "");
    EXPECT_EQ(CTime(0).Format(nullptr), "");
}

} // namespace
