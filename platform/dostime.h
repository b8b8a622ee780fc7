// DOS date-times: time in the low 16 bits (seconds/2, minutes, hours), date in the high 16 bits
// (day, month, years since 1980). They are local times.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// Converts a DOS date-time to a calendar time through mktime; false for a value that is no
// valid calendar date and time (such as 30 February).
bool DosDateTimeToTime(uint32_t DosDateTime, std::time_t& Time);
// Converts a calendar time to a DOS date-time through localtime; times before 1980 give
// 1 January 1980, times after 2107 the last encodable value.
uint32_t TimeToDosDateTime(std::time_t Time);
// Converts a DOS date-time to a day count with fraction, in the class library's date-time
// representation (days since 30 December 1899); false for an invalid calendar date or time.
bool DosDateTimeToDateTime(uint32_t DosDateTime, double& DateTime);

} // namespace platform
