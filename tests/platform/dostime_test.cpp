/*
 * Checks the conversions between packed DOS date-time words and calendar time: exact round trips
 * at two-second resolution, refusal of fields that fit their bits but name no real date, the
 * fractional day count, and clamping before 1980.
 */
#include "platform/dostime.h"

#include <gtest/gtest.h>

namespace {

// High word: year minus 1980 from bit 9, month from bit 5, day in bits 0 to 4; low word: hour from
// bit 11, minute from bit 5, seconds halved. Dos(1980, 1, 1, 0, 0, 0) is (1 << 5 | 1) << 16,
// 0x00210000.
constexpr uint32_t Dos(int y, int mo, int d, int h, int mi, int s) {
    return static_cast<uint32_t>(((y - 1980) << 9 | mo << 5 | d) << 16 |
                                 (h << 11 | mi << 5 | s / 2));
}

TEST(DosTime, RoundTripsThroughCalendarTimeAtTwoSecondResolution) {
    for (uint32_t v : {Dos(1980, 1, 1, 0, 0, 0), Dos(2000, 2, 29, 23, 59, 58),
                       Dos(2024, 7, 15, 12, 30, 4), Dos(2099, 12, 31, 23, 59, 58)}) {
        SCOPED_TRACE(v);
        std::time_t t;
        ASSERT_TRUE(platform::DosDateTimeToTime(v, t));
        EXPECT_EQ(platform::TimeToDosDateTime(t), v);
        EXPECT_EQ(platform::TimeToDosDateTime(t + 1), v); // odd seconds round down
    }
}

TEST(DosTime, RejectsDatesThatAreNotOnTheCalendar) {
    struct Case {
        const char* why;
        uint32_t value;
    } cases[] = {{"30 February", Dos(2001, 2, 30, 0, 0, 0)},
                 {"29 February of a common year", Dos(2001, 2, 29, 0, 0, 0)},
                 {"31 April", Dos(2001, 4, 31, 0, 0, 0)},
                 {"month 0", Dos(2001, 0, 1, 0, 0, 0)},
                 {"hour 24", Dos(2001, 1, 1, 24, 0, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::time_t t;
        double d;
        // Every value here fits its bit field, hour 24 and day 31 included, so only a calendar
        // check can refuse it, and both conversions must.
        EXPECT_FALSE(platform::DosDateTimeToTime(c.value, t));
        EXPECT_FALSE(platform::DosDateTimeToDateTime(c.value, d));
    }
}

TEST(DosTime, DateTimeCountsDaysFromTheEndOf1899) {
    double d = 0;
    ASSERT_TRUE(platform::DosDateTimeToDateTime(Dos(1980, 1, 1, 12, 0, 0), d));
    EXPECT_DOUBLE_EQ(d, 29221.5); // 1 January 1980 is day 29221 in the class library's count
    double later = 0;
    ASSERT_TRUE(platform::DosDateTimeToDateTime(Dos(1980, 1, 1, 12, 0, 2), later));
    EXPECT_GT(later, d);
}

TEST(DosTime, ClampsTimesOutsideTheEncodableRange) {
    EXPECT_EQ(platform::TimeToDosDateTime(0), Dos(1980, 1, 1, 0, 0, 0)); // 1970 is before 1980
}

} // namespace
