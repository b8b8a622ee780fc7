/*
 * Formats printf-style messages into a std::string in two passes: one to measure the length, one
 * to write.
 */
#include "platform/exception.h"

#include <cstdarg>
#include <cstdio>

std::string Format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list copy;
    // The measuring pass uses up a va_list, so it works on a copy and args stays usable for the
    // writing pass.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, pattern, copy);
    va_end(copy);
    std::string result(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(result.data(), result.size() + 1, pattern, args);
    va_end(args);
    return result;
}
