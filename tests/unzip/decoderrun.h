// Test helpers for the decoders: run one decoder over an entry's compressed bytes held in
// memory, as the per-entry extraction would, and read the members of a real archive by walking
// its local headers, so that a decoder can be checked against the CRCs that other tools wrote.
#pragma once

#include "platform/stream.h"
#include "unzip/component.h"
#include "unzip/context.h"
#include "unzip/crc32.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using TDecoder = void (*)(TUnZipContext&);

struct TDecoded {
    std::string Output;  // the bytes that reached the output stream
    bool TooBig = false; // FlushOutput refused a buffer beyond the uncompressed size
};

// Runs Decoder over Compressed as the data of an entry with the given method, flags and
// uncompressed size. The work area is filled with WorkAreaFill first, standing in for what an
// earlier entry left there.
inline TDecoded RunDecoder(TDecoder Decoder, int Method, int Flags, const std::string& Compressed,
                           int64_t UncompressedSize, uint8_t WorkAreaFill = 0xA5) {
    TZipExtractor zip;
    zip.SetDoProcessMessages(false);
    TZipHeaderInfo& entry = zip.FCurrentEntry;
    entry.Flags = static_cast<decltype(entry.Flags)>(Flags);
    entry.CompressionMethod = static_cast<decltype(entry.CompressionMethod)>(Method);
    entry.CompressedSize = static_cast<decltype(entry.CompressedSize)>(Compressed.size());
    entry.UncompressedSize = static_cast<decltype(entry.UncompressedSize)>(UncompressedSize);
    TUnZipContext context(zip);
    std::memset(context.WorkArea.get(), WorkAreaFill, WorkAreaSize);
    TMemoryStream input(Compressed);
    TMemoryStream output;
    context.ArchiveStream = &input;
    context.OutStream = &output;
    context.ResetForEntry();
    TDecoded result;
    try {
        Decoder(context);
    } catch (const EBiggerThanUncompressed&) {
        result.TooBig = true;
    }
    result.Output = output.Data();
    return result;
}

inline uint32_t Crc32Of(const std::string& Data) {
    return ~UpdateCRC32(0xFFFFFFFF, reinterpret_cast<const uint8_t*>(Data.data()), Data.size());
}

// One member of an archive, as its local header describes it.
struct TLocalMember {
    std::string Name;
    int Flags = 0;
    int Method = 0;
    uint32_t CRC = 0;
    uint32_t UncompressedSize = 0;
    std::string Compressed;
};

// Reads the members of the archive at Path by walking its local headers from the first byte
// (30 fixed bytes, the name, the extra field, the data) until another record begins. Only for
// archives whose local headers carry the sizes (general purpose flag bit 3 clear); returns an
// empty list when the file cannot be read.
inline std::vector<TLocalMember> ReadLocalMembers(const std::string& Path) {
    std::ifstream file(Path, std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    auto u16 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(data[at]) |
                                     static_cast<uint8_t>(data[at + 1]) << 8);
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::vector<TLocalMember> members;
    size_t at = 0;
    while (at + 30 <= data.size() && u32(at) == 0x04034B50) {
        TLocalMember m;
        m.Flags = static_cast<int>(u16(at + 6));
        m.Method = static_cast<int>(u16(at + 8));
        m.CRC = u32(at + 14);
        const uint32_t compressedSize = u32(at + 18);
        m.UncompressedSize = u32(at + 22);
        const size_t nameLength = u16(at + 26);
        const size_t extraLength = u16(at + 28);
        const size_t dataStart = at + 30 + nameLength + extraLength;
        if ((m.Flags & 8) != 0 || dataStart + compressedSize > data.size()) break;
        m.Name = data.substr(at + 30, nameLength);
        m.Compressed = data.substr(dataStart, compressedSize);
        members.push_back(std::move(m));
        at = dataStart + compressedSize;
    }
    return members;
}
