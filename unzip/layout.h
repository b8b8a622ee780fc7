// Record layouts of the ZIP format as the engine reads them: signatures, fixed sizes, and the
// offset and width of every field. All fields are little-endian. Each fixed part is followed by
// variable fields whose lengths it gives:
//   local file header (30 bytes)         then the name and the extra field
//   central directory record (46 bytes)  then the name, the extra field and the comment
//   end of central directory (22 bytes)  then the archive comment
// The static_asserts tie every table to its size: the fields follow one another without gaps
// and end exactly where the record ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace layout {

// The standard signatures; SetSignatures may replace them (records.h).
inline constexpr uint32_t StandardCentralSignature = 0x02014B50; // "PK\1\2"
inline constexpr uint32_t StandardLocalSignature = 0x04034B50;   // "PK\3\4"
inline constexpr uint32_t StandardEndSignature = 0x06054B50;     // "PK\5\6"

// TField is one fixed-width field of a record.
struct TField {
    size_t Offset;
    size_t Width;
    constexpr size_t End() const { return Offset + Width; }
};

// Contiguous says whether Fields cover [0, Size) in order, each of width 2 or 4.
template <size_t N>
constexpr bool Contiguous(const std::array<TField, N>& Fields, size_t Size) {
    size_t at = 0;
    for (const TField& f : Fields) {
        if (f.Offset != at || (f.Width != 2 && f.Width != 4)) return false;
        at = f.End();
    }
    return at == Size;
}

// Local file header.
namespace local {
inline constexpr size_t Size = 30;
inline constexpr TField Signature{0, 4};
inline constexpr TField VersionNeeded{4, 2};
inline constexpr TField Flags{6, 2};
inline constexpr TField Method{8, 2};
inline constexpr TField DateTime{10, 4}; // time in the low word, date in the high word
inline constexpr TField Crc32{14, 4};
inline constexpr TField CompressedSize{18, 4};
inline constexpr TField UncompressedSize{22, 4};
inline constexpr TField NameLength{26, 2};
inline constexpr TField ExtraLength{28, 2};
inline constexpr std::array Fields{Signature,  VersionNeeded, Flags,          Method,
                                   DateTime,   Crc32,         CompressedSize, UncompressedSize,
                                   NameLength, ExtraLength};
static_assert(Contiguous(Fields, Size));
} // namespace local

// Central directory record.
namespace central {
inline constexpr size_t Size = 46;
inline constexpr TField Signature{0, 4};
inline constexpr TField VersionMadeBy{4, 2};
inline constexpr TField VersionNeeded{6, 2};
inline constexpr TField Flags{8, 2};
inline constexpr TField Method{10, 2};
inline constexpr TField DateTime{12, 4}; // time in the low word, date in the high word
inline constexpr TField Crc32{16, 4};
inline constexpr TField CompressedSize{20, 4};
inline constexpr TField UncompressedSize{24, 4};
inline constexpr TField NameLength{28, 2};
inline constexpr TField ExtraLength{30, 2};
inline constexpr TField CommentLength{32, 2};
inline constexpr TField DiskNumberStart{34, 2};
inline constexpr TField InternalAttributes{36, 2};
inline constexpr TField ExternalAttributes{38, 4};
inline constexpr TField LocalHeaderOffset{42, 4};
inline constexpr std::array Fields{Signature,
                                   VersionMadeBy,
                                   VersionNeeded,
                                   Flags,
                                   Method,
                                   DateTime,
                                   Crc32,
                                   CompressedSize,
                                   UncompressedSize,
                                   NameLength,
                                   ExtraLength,
                                   CommentLength,
                                   DiskNumberStart,
                                   InternalAttributes,
                                   ExternalAttributes,
                                   LocalHeaderOffset};
static_assert(Contiguous(Fields, Size));
} // namespace central

// End of central directory record.
namespace end {
inline constexpr size_t Size = 22;
inline constexpr TField Signature{0, 4};
inline constexpr TField ThisDisk{4, 2};
inline constexpr TField CentralStartDisk{6, 2};
inline constexpr TField EntriesThisDisk{8, 2};
inline constexpr TField TotalEntries{10, 2};
inline constexpr TField CentralSize{12, 4};
inline constexpr TField CentralOffset{16, 4};
inline constexpr TField CommentLength{20, 2};
inline constexpr std::array Fields{Signature,    ThisDisk,    CentralStartDisk, EntriesThisDisk,
                                   TotalEntries, CentralSize, CentralOffset,    CommentLength};
static_assert(Contiguous(Fields, Size));
// The longest archive comment; the end record lies within this many bytes of the end.
inline constexpr size_t MaxComment = 0xFFFF;
inline constexpr size_t MaxTail = Size + MaxComment;
static_assert(MaxTail == 65557);
} // namespace end

// The lengths of the variable fields are 16-bit, so a name never exceeds this.
inline constexpr size_t MaxName = 0xFFFF;
static_assert(local::NameLength.Width == 2 && central::NameLength.Width == 2);

// Get reads field F of a record, little-endian.
template <TField F>
constexpr uint32_t Get(const uint8_t* Record) {
    static_assert(F.Width == 2 || F.Width == 4);
    uint32_t value = 0;
    for (size_t i = F.Width; i-- > 0;)
        value = value << 8 | Record[F.Offset + i];
    return value;
}

} // namespace layout
