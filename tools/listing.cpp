#include "tools/listing.h"

#include "tools/methods.h"
#include "unzip/component.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

// The share of the size that compression saved, in whole percent; 0 for an empty entry. A
// stored entry with an encryption header can come out below 0.
std::string SavedPercent(uint64_t Uncompressed, uint64_t Compressed) {
    if (Uncompressed == 0) return "0%";
    const double saved = 100.0 *
                         (static_cast<double>(Uncompressed) - static_cast<double>(Compressed)) /
                         static_cast<double>(Uncompressed);
    return std::to_string(static_cast<int>(saved < 0 ? saved - 0.5 : saved + 0.5)) + "%";
}

} // namespace

std::string DisplayPath(const TZipHeaderInfo& Entry) {
    std::string path = Entry.Directory + Entry.FileName;
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::string FormatDosDateTime(uint32_t DosDateTime) {
    const uint32_t date = DosDateTime >> 16;
    const uint32_t time = DosDateTime & 0xFFFF;
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", (date >> 9) + 1980,
                  (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F);
    return text;
}

void PrintListing(const TZipExtractor& Zip) {
    // Every line is written with the same column widths, so that the heading, the rows and
    // the totals line up.
    const char* const row = "%10s  %-12s  %10s  %5s  %-16s  %-8s  %s\n";
    std::printf(row, "Length", "Method", "Size", "Saved", "Date       Time", "CRC-32", "Name");
    std::printf(row, "----------", "------------", "----------", "-----", "----------------",
                "--------", "----");
    uint64_t totalLength = 0;
    uint64_t totalSize = 0;
    int32_t files = 0;
    bool anyEncrypted = false;
    for (int32_t i = 0; i < Zip.Count(); ++i) {
        const TZipHeaderInfo& e = Zip.Entry(i);
        // The record's size fields are unsigned 32-bit numbers on disk.
        const uint64_t length = static_cast<uint32_t>(e.UncompressedSize);
        const uint64_t size = static_cast<uint32_t>(e.CompressedSize);
        std::string method = MethodName(e.CompressionMethod);
        if (e.Encrypted()) {
            method += '*';
            anyEncrypted = true;
        }
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08" PRIx32, e.CRC32);
        std::printf(row, std::to_string(length).c_str(), method.c_str(),
                    std::to_string(size).c_str(), SavedPercent(length, size).c_str(),
                    FormatDosDateTime(e.FileDateTime).c_str(), crc, DisplayPath(e).c_str());
        totalLength += length;
        totalSize += size;
        if (!e.FileName.empty()) ++files;
    }
    std::printf(row, "----------", "", "----------", "-----", "", "", "----");
    const std::string count = std::to_string(files) + (files == 1 ? " file" : " files");
    std::printf(row, std::to_string(totalLength).c_str(), "", std::to_string(totalSize).c_str(),
                SavedPercent(totalLength, totalSize).c_str(), "", "", count.c_str());
    if (anyEncrypted) std::printf("* encrypted\n");
}
