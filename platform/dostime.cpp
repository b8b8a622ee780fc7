/*
 * Converts packed DOS date-times to local time_t and to a day count from 30 December 1899 with the
 * time of day as a fraction, and converts time_t back. Packed fields a calendar does not allow are
 * refused before any conversion.
 */
#include "platform/dostime.h"

namespace platform {
namespace {

struct DosFields {
    int Year, Month, Day, Hour, Minute, Second;
};

// High 16 bits are the date (years since 1980 in 7 bits, month 4, day 5); low 16 bits are the time
// (hour 5, minute 6, halved seconds 5). Example: 0x00210000 is 1 January 1980, 00:00:00.
DosFields Split(uint32_t Value) {
    const uint32_t time = Value & 0xFFFF;
    const uint32_t date = Value >> 16;
    return {static_cast<int>(1980 + (date >> 9)), static_cast<int>((date >> 5) & 15),
            static_cast<int>(date & 31),          static_cast<int>(time >> 11),
            static_cast<int>((time >> 5) & 63),   static_cast<int>((time & 31) * 2)};
}

bool IsLeap(int Year) {
    return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
}

int DaysInMonth(int Year, int Month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return Month == 2 && IsLeap(Year) ? 29 : days[Month - 1];
}

// The bit widths allow month 0 or 13, 30 February, hour 24 and seconds 60 or 62; all are refused
// here, so mktime never rolls them over.
bool Valid(const DosFields& f) {
    return f.Month >= 1 && f.Month <= 12 && f.Day >= 1 && f.Day <= DaysInMonth(f.Year, f.Month) &&
           f.Hour < 24 && f.Minute < 60 && f.Second < 60;
}

} // namespace

bool DosDateTimeToTime(uint32_t DosDateTime, std::time_t& Time) {
    const DosFields f = Split(DosDateTime);
    if (!Valid(f)) return false;
    std::tm tm{};
    tm.tm_year = f.Year - 1900;
    tm.tm_mon = f.Month - 1;
    tm.tm_mday = f.Day;
    tm.tm_hour = f.Hour;
    tm.tm_min = f.Minute;
    tm.tm_sec = f.Second;
    tm.tm_isdst = -1;
    Time = std::mktime(&tm);
    return Time != static_cast<std::time_t>(-1);
}

uint32_t TimeToDosDateTime(std::time_t Time) {
    std::tm tm{};
    // Times before 1980 cannot be packed and become 1 January 1980, 00:00:00.
    if (localtime_r(&Time, &tm) == nullptr || tm.tm_year < 80) return (1u << 5 | 1u) << 16;
    if (tm.tm_year > 207) return 0xFF9FBF7Du; // 31 December 2107, 23:59:58
    const uint32_t date =
        static_cast<uint32_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    const uint32_t time = static_cast<uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 |
                                                (tm.tm_sec > 59 ? 59 : tm.tm_sec) / 2);
    return date << 16 | time;
}

bool DosDateTimeToDateTime(uint32_t DosDateTime, double& DateTime) {
    const DosFields f = Split(DosDateTime);
    if (!Valid(f)) return false;
    // Days from 30 December 1899 to 1 January of the year, then to the day.
    long days = 0;
    for (int y = 1900; y < f.Year; ++y)
        days += IsLeap(y) ? 366 : 365;
    for (int m = 1; m < f.Month; ++m)
        days += DaysInMonth(f.Year, m);
    // Example: for 1 January 1980, the 80 years hold 19 leap days, giving 29,219; adding 0 and 2
    // gives 29,221.
    days += f.Day - 1 + 2;
    DateTime = static_cast<double>(days) + (f.Hour * 3600 + f.Minute * 60 + f.Second) / 86400.0;
    return true;
}

} // namespace platform
