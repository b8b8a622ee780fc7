// The listing of noxunzip l: one line per entry of the archive's directory, in the order the
// engine gives them (--sort), with a total line.
#pragma once

#include <cstdint>
#include <string>

class TZipExtractor;
class TZipHeaderInfo;

// Writes the listing of the directory the component has read to standard output.
void PrintListing(const TZipExtractor& Zip);

// The entry's path inside the archive as users write it: '/' between directories.
std::string DisplayPath(const TZipHeaderInfo& Entry);

// A DOS date-time (date in the high word) as "YYYY-MM-DD HH:MM".
std::string FormatDosDateTime(uint32_t DosDateTime);
