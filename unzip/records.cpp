#include "unzip/records.h"

#include "platform/codepage.h"
#include "platform/dostime.h"
#include "support/paths.h"

#include <algorithm>
#include <cassert>
#include <vector>

using layout::Get;
namespace C = layout::central;
namespace L = layout::local;
namespace E = layout::end;

// --- Signatures ------------------------------------------------------------------------------

uint32_t CentralSignature = layout::StandardCentralSignature;
uint32_t LocalSignature = layout::StandardLocalSignature;
uint32_t EndSignature = layout::StandardEndSignature;
uint8_t LocalSignatureBytes[4] = {0x50, 0x4B, 0x03, 0x04};
uint8_t EndSignatureByte = 0x50;

void SetSignatures(uint32_t Central, uint32_t Local, uint32_t End) {
    CentralSignature = Central != 0 ? Central : layout::StandardCentralSignature;
    LocalSignature = Local != 0 ? Local : layout::StandardLocalSignature;
    EndSignature = End != 0 ? End : layout::StandardEndSignature;
    for (int i = 0; i < 4; ++i)
        LocalSignatureBytes[i] = static_cast<uint8_t>(LocalSignature >> (8 * i));
    EndSignatureByte = static_cast<uint8_t>(EndSignature);
}

// --- Dates -----------------------------------------------------------------------------------

uint32_t SanitizeDosDateTime(uint32_t Value) {
    const uint32_t time = Value & 0xFFFF, date = Value >> 16;
    uint32_t hour = time >> 11, minute = (time >> 5) & 63, second = (time & 31) * 2;
    uint32_t year = 1980 + (date >> 9), month = (date >> 5) & 15, day = date & 31;
    bool clamped = false;
    const auto clamp = [&clamped](uint32_t& field, uint32_t low, uint32_t high) {
        const uint32_t value = std::clamp(field, low, high);
        clamped = clamped || value != field;
        field = value;
    };
    clamp(hour, 0, 23);
    clamp(minute, 0, 59);
    clamp(second, 0, 59);
    clamp(year, 1980, 2099);
    clamp(month, 1, 12);
    clamp(day, 1, 31);
    if (!clamped) return Value;
    return ((year - 1980) << 9 | month << 5 | day) << 16 | (hour << 11 | minute << 5 | second / 2);
}

// --- The copy protocol -----------------------------------------------------------------------

void TZipRecord::Assign(const TObject& Source) {
    if (const auto* record = dynamic_cast<const TZipRecord*>(&Source)) {
        record->AssignTo(*this);
        return;
    }
    throw EConvertError(
        Format("Cannot assign a %s to a %s", Source.ClassName().c_str(), ClassName().c_str()));
}

void TZipRecord::AssignTo(TObject& Dest) const {
    throw EConvertError(
        Format("Cannot assign a %s to a %s", ClassName().c_str(), Dest.ClassName().c_str()));
}

// --- Stored names ----------------------------------------------------------------------------

std::string ConvertStoredName(std::string Stored, uint16_t Flags) {
    // Every slash counts, also one behind a NUL byte: a name is a counted string here.
    std::replace(Stored.begin(), Stored.end(), '/', '\\');
    // Bit 11 marks a UTF-8 name, which is what Linux uses already; the others were written in
    // the OEM code page of a DOS or Windows machine. Neither conversion can make a separator
    // out of other bytes: code page 437 maps only bytes from 0x80 up to multi-byte sequences,
    // and UTF-8 sequences contain no ASCII bytes.
    if ((Flags & 0x0800) == 0) return platform::OemToAnsi(Stored);
    return Stored;
}

namespace {

// ReadStoredName reads Length bytes of a name and converts them; false on a short read.
bool ReadStoredName(TStream& Stream, uint16_t Length, uint16_t Flags, std::string& Name) {
    Name.clear();
    if (Length == 0) return true;
    std::string stored(Length, '\0');
    if (Stream.Read(stored.data(), Length) != Length) return false;
    Name = ConvertStoredName(std::move(stored), Flags);
    return true;
}

int16_t NameLengthOf(const std::string& Directory, const std::string& FileName) {
    return static_cast<int16_t>(static_cast<uint16_t>(Directory.size() + FileName.size()));
}

} // namespace

// --- TZipHeaderInfo --------------------------------------------------------------------------

void TZipHeaderInfo::Clear() {
    VersionMadeBy = 20;
    VersionNeeded = 20;
    Flags = 0;
    CompressionMethod = 8;
    FileDateTime = 0;
    CRC32 = 0xFFFFFFFF;
    CompressedSize = 0;
    UncompressedSize = 0;
    FileNameLength = 0;
    ExtraFieldLength = 0;
    LocalExtraFieldLength = 0;
    FileCommentLength = 0;
    DiskNumberStart = 0;
    InternalAttributes = 1;
    ExternalAttributes = 0x20; // the DOS archive bit
    LocalHeaderOffset = 0;
    CentralRecordOffset = 0;
    FileName.clear();
    Directory.clear();
    FileComment.reset();
    Selected = false;
}

bool TZipHeaderInfo::ReadCentralRecord(TStream*& Stream, const TContinuation& Continuation) {
    constexpr auto size = static_cast<int32_t>(C::Size);
    const int64_t start = Stream->Position();
    TCentralRecord record{};
    int32_t n = std::max(0, Stream->Read(record.data(), size));
    // A part may end inside a record. Bytes that begin like a signature (or none at all) are
    // taken for the start of a record that goes on in the next part.
    const auto beginsLikeSignature = [&] {
        for (int32_t i = 0; i < n && i < 4; ++i)
            if (record[i] != static_cast<uint8_t>(CentralSignature >> (8 * i))) return false;
        return true;
    };
    if (Continuation && n < size && (n == 0 || beginsLikeSignature())) {
        Continuation(*this, Stream);
        n += std::max(0, Stream->Read(record.data() + n, size - n));
    }
    // After a switch of parts the position restored is the one of the first part, in the
    // next one; the caller gives up on such an archive anyway.
    const uint8_t* r = record.data();
    if (n != size || Get<C::Signature>(r) != CentralSignature) {
        Stream->Seek(start, soFromBeginning);
        return false;
    }
    std::string name;
    if (!ReadStoredName(*Stream, static_cast<uint16_t>(Get<C::NameLength>(r)),
                        static_cast<uint16_t>(Get<C::Flags>(r)), name)) {
        Stream->Seek(start, soFromBeginning);
        return false;
    }
    Stream->Seek(static_cast<int64_t>(Get<C::ExtraLength>(r)) + Get<C::CommentLength>(r),
                 soFromCurrent);
    SetFromCentral(record, name);
    CentralRecordOffset = static_cast<uint32_t>(start);
    return true;
}

bool TZipHeaderInfo::ReadLocalHeader(TStream& Stream) {
    constexpr auto size = static_cast<int32_t>(L::Size);
    const int64_t start = Stream.Position();
    TLocalRecord record{};
    const uint8_t* r = record.data();
    if (Stream.Read(record.data(), size) != size || Get<L::Signature>(r) != LocalSignature) {
        Stream.Seek(start, soFromBeginning);
        return false;
    }
    std::string name;
    if (!ReadStoredName(Stream, static_cast<uint16_t>(Get<L::NameLength>(r)),
                        static_cast<uint16_t>(Get<L::Flags>(r)), name)) {
        Stream.Seek(start, soFromBeginning);
        return false;
    }
    SetFromLocal(record, name);
    LocalHeaderOffset = static_cast<uint32_t>(start);
    return true;
}

void TZipHeaderInfo::SetFromCentral(const TCentralRecord& Record, const std::string& Name) {
    const uint8_t* r = Record.data();
    VersionMadeBy = static_cast<int16_t>(Get<C::VersionMadeBy>(r));
    VersionNeeded = static_cast<int16_t>(Get<C::VersionNeeded>(r));
    Flags = static_cast<int16_t>(Get<C::Flags>(r));
    CompressionMethod = static_cast<uint16_t>(Get<C::Method>(r));
    FileDateTime = SanitizeDosDateTime(Get<C::DateTime>(r));
    CRC32 = Get<C::Crc32>(r);
    CompressedSize = static_cast<int32_t>(Get<C::CompressedSize>(r));
    UncompressedSize = static_cast<int32_t>(Get<C::UncompressedSize>(r));
    FileNameLength = static_cast<int16_t>(Get<C::NameLength>(r));
    ExtraFieldLength = static_cast<uint16_t>(Get<C::ExtraLength>(r));
    FileCommentLength = static_cast<uint16_t>(Get<C::CommentLength>(r));
    DiskNumberStart = static_cast<uint16_t>(Get<C::DiskNumberStart>(r));
    InternalAttributes = static_cast<int16_t>(Get<C::InternalAttributes>(r));
    ExternalAttributes = static_cast<int32_t>(Get<C::ExternalAttributes>(r));
    LocalHeaderOffset = Get<C::LocalHeaderOffset>(r);
    CentralRecordOffset = 0;
    SetName(Name);
    FileComment.reset();
    Selected = false;
}

void TZipHeaderInfo::SetFromLocal(const TLocalRecord& Record, const std::string& Name) {
    const uint8_t* r = Record.data();
    VersionMadeBy = 0;
    VersionNeeded = static_cast<int16_t>(Get<L::VersionNeeded>(r));
    Flags = static_cast<int16_t>(Get<L::Flags>(r));
    CompressionMethod = static_cast<uint16_t>(Get<L::Method>(r));
    FileDateTime = SanitizeDosDateTime(Get<L::DateTime>(r));
    CRC32 = Get<L::Crc32>(r);
    CompressedSize = static_cast<int32_t>(Get<L::CompressedSize>(r));
    UncompressedSize = static_cast<int32_t>(Get<L::UncompressedSize>(r));
    FileNameLength = static_cast<int16_t>(Get<L::NameLength>(r));
    LocalExtraFieldLength = static_cast<uint16_t>(Get<L::ExtraLength>(r));
    FileCommentLength = 0;
    DiskNumberStart = 0;
    InternalAttributes = 0;
    ExternalAttributes = 0;
    LocalHeaderOffset = 0;
    CentralRecordOffset = 0;
    SetName(Name);
    FileComment.reset();
    Selected = false;
}

// SetName splits a converted name at its last backslash or colon: the directory is everything
// up to and including it ("C:file" gives the directory "C:\"), the name the rest.
void TZipHeaderInfo::SetName(const std::string& Name) {
    const size_t split = Name.find_last_of("\\:");
    const size_t cut = split == std::string::npos ? 0 : split + 1;
    SetFileName(Name.substr(cut));
    SetDirectory(Name.substr(0, cut));
    // The stored length counts the bytes before conversion; the length the engine works with
    // is that of the converted name, and it must not depend on what the record held before.
    FileNameLength = NameLengthOf(Directory, FileName);
}

void TZipHeaderInfo::SetFileName(const std::string& Name) {
    if (Name == FileName) return;
    FileName = Name;
    FileNameLength = NameLengthOf(Directory, FileName);
}

void TZipHeaderInfo::SetDirectory(const std::string& Dir) {
    std::string dir = Dir;
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    if (dir == Directory) return;
    Directory = std::move(dir);
    FileNameLength = NameLengthOf(Directory, FileName);
}

void TZipHeaderInfo::SetFileComment(std::optional<std::string_view> Text) {
    if (Text && !Text->empty()) {
        FileComment.emplace(*Text);
        FileCommentLength = static_cast<uint16_t>(FileComment->size());
    } else {
        FileComment.reset();
        FileCommentLength = 0;
    }
}

void TZipHeaderInfo::CopyFrom(const TZipHeaderInfo& Source) {
    if (&Source == this) return;
    VersionMadeBy = Source.VersionMadeBy;
    VersionNeeded = Source.VersionNeeded;
    Flags = Source.Flags;
    CompressionMethod = Source.CompressionMethod;
    FileDateTime = Source.FileDateTime;
    CRC32 = Source.CRC32;
    CompressedSize = Source.CompressedSize;
    UncompressedSize = Source.UncompressedSize;
    FileNameLength = Source.FileNameLength;
    ExtraFieldLength = Source.ExtraFieldLength;
    LocalExtraFieldLength = Source.LocalExtraFieldLength;
    FileCommentLength = Source.FileCommentLength;
    DiskNumberStart = Source.DiskNumberStart;
    InternalAttributes = Source.InternalAttributes;
    ExternalAttributes = Source.ExternalAttributes;
    LocalHeaderOffset = Source.LocalHeaderOffset;
    CentralRecordOffset = Source.CentralRecordOffset;
    SetFileName(Source.FileName);
    SetDirectory(Source.Directory);
    // A comment cached for another entry must not survive into this one: without a cached
    // source comment the destination is left to fetch its own.
    if (Source.FileCommentLength != 0 && Source.FileComment)
        FileComment = Source.FileComment;
    else
        FileComment.reset();
    Selected = Source.Selected;
}

void TZipHeaderInfo::Assign(const TObject& Source) {
    if (const auto* entry = dynamic_cast<const TZipHeaderInfo*>(&Source))
        CopyFrom(*entry);
    else
        TZipRecord::Assign(Source);
}

void TZipHeaderInfo::AssignTo(TObject& Dest) const {
    if (auto* entry = dynamic_cast<TZipHeaderInfo*>(&Dest))
        entry->CopyFrom(*this);
    else
        TZipRecord::AssignTo(Dest);
}

// --- TEndCentral -----------------------------------------------------------------------------

void TEndCentral::Clear() {
    Signature = EndSignature;
    ThisDisk = 0;
    CentralStartDisk = 0;
    EntriesThisDisk = 0;
    TotalEntries = 0;
    CentralSize = 0;
    CentralOffset = 0;
    CommentLength = 0;
    Comment.reset();
    CommentPosition = 0;
    Modified = false;
}

bool TEndCentral::Locate(TStream& Stream) {
    const int64_t size = Stream.Size();
    if (size < static_cast<int64_t>(E::Size)) return size == 0;
    // One read of the whole tail, scanned in memory from the last place a record fits.
    const int64_t tail = std::min<int64_t>(static_cast<int64_t>(E::MaxTail), size);
    Stream.Seek(size - tail, soFromBeginning);
    std::vector<uint8_t> block(static_cast<size_t>(tail));
    if (Stream.Read(block.data(), static_cast<int32_t>(tail)) != tail) return false;
    for (size_t i = block.size() - E::Size + 1; i-- > 0;) {
        if (block[i] != EndSignatureByte) continue;
        const uint8_t* r = block.data() + i;
        if (Get<E::Signature>(r) != EndSignature) continue;
        ThisDisk = static_cast<uint16_t>(Get<E::ThisDisk>(r));
        CentralStartDisk = static_cast<uint16_t>(Get<E::CentralStartDisk>(r));
        EntriesThisDisk = static_cast<uint16_t>(Get<E::EntriesThisDisk>(r));
        TotalEntries = static_cast<uint16_t>(Get<E::TotalEntries>(r));
        CentralSize = Get<E::CentralSize>(r);
        CentralOffset = Get<E::CentralOffset>(r);
        CommentLength = static_cast<uint16_t>(Get<E::CommentLength>(r));
        CommentPosition = static_cast<uint32_t>(size - tail + static_cast<int64_t>(i + E::Size));
        return true;
    }
    return false;
}

void TEndCentral::SetComment(std::string_view Text) {
    if (Text.empty())
        Comment.reset();
    else
        Comment.emplace(Text);
    CommentLength = static_cast<uint16_t>(Text.size());
}

void TEndCentral::CopyFrom(const TEndCentral& Source) {
    if (&Source == this) return;
    Signature = Source.Signature;
    ThisDisk = Source.ThisDisk;
    CentralStartDisk = Source.CentralStartDisk;
    EntriesThisDisk = Source.EntriesThisDisk;
    TotalEntries = Source.TotalEntries;
    CentralSize = Source.CentralSize;
    CentralOffset = Source.CentralOffset;
    CommentLength = Source.CommentLength;
    // As for entries: a comment cached for other contents is dropped, not kept.
    if (Source.CommentLength != 0 && Source.Comment) {
        Comment = Source.Comment;
        CommentLength = static_cast<uint16_t>(Comment->size());
    } else {
        Comment.reset();
    }
    CommentPosition = Source.CommentPosition;
}

void TEndCentral::Assign(const TObject& Source) {
    if (const auto* end = dynamic_cast<const TEndCentral*>(&Source))
        CopyFrom(*end);
    else
        TZipRecord::Assign(Source);
}

void TEndCentral::AssignTo(TObject& Dest) const {
    if (auto* end = dynamic_cast<TEndCentral*>(&Dest))
        end->CopyFrom(*this);
    else
        TZipRecord::AssignTo(Dest);
}

// --- TSortedZip ------------------------------------------------------------------------------

namespace {

uint8_t Folded(uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
}

// CompareText compares A1 + A2 with B1 + B2 ignoring ASCII case: bytes as unsigned values,
// a prefix first. The halves are not joined, to spare an allocation per comparison.
int CompareText(std::string_view A1, std::string_view A2, std::string_view B1,
                std::string_view B2) {
    const size_t a = A1.size() + A2.size(), b = B1.size() + B2.size();
    for (size_t i = 0; i < a && i < b; ++i) {
        const uint8_t x = Folded(static_cast<uint8_t>(i < A1.size() ? A1[i] : A2[i - A1.size()]));
        const uint8_t y = Folded(static_cast<uint8_t>(i < B1.size() ? B1[i] : B2[i - B1.size()]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a < b ? -1 : a > b ? 1 : 0;
}

// LargerFirst orders larger values first and never says "equal", so that equal values keep
// their insertion order. The difference wraps as a signed 32-bit value, as it always has.
int LargerFirst(int32_t A, int32_t B) {
    const auto difference =
        static_cast<int32_t>(static_cast<uint32_t>(B) - static_cast<uint32_t>(A));
    return difference > 0 ? 1 : -1;
}

// A date that is not on the calendar (30 February, 31 April) counts as the oldest of all.
double DateValue(uint32_t DosDateTime) {
    double value = 0;
    if (!platform::DosDateTimeToDateTime(DosDateTime, value)) return 0;
    return value;
}

} // namespace

int TSortedZip::Compare(TObject* A, TObject* B) const {
    assert(dynamic_cast<TZipHeaderInfo*>(A) && dynamic_cast<TZipHeaderInfo*>(B));
    const auto& a = *static_cast<const TZipHeaderInfo*>(A);
    const auto& b = *static_cast<const TZipHeaderInfo*>(B);
    switch (SortMode) {
    case ByName:
        return CompareText(a.Directory, a.FileName, b.Directory, b.FileName);
    case ByFileName:
        return CompareText(a.FileName, {}, b.FileName, {});
    case ByDirectoryName:
        return CompareText(a.Directory, {}, b.Directory, {});
    case ByDate:
        return DateValue(b.FileDateTime) > DateValue(a.FileDateTime) ? 1 : -1;
    case ByCompressedSize:
        return LargerFirst(a.CompressedSize, b.CompressedSize);
    case ByUnCompressedSize:
        return LargerFirst(a.UncompressedSize, b.UncompressedSize);
    case ByRate:
        return FilePercent(b.UncompressedSize, b.CompressedSize) -
               FilePercent(a.UncompressedSize, a.CompressedSize);
    case ByNone:
        break;
    }
    if (a.DiskNumberStart != b.DiskNumberStart) return a.DiskNumberStart - b.DiskNumberStart;
    // Offsets compare as signed 32-bit values, as they always have.
    const auto offsetA = static_cast<int32_t>(a.LocalHeaderOffset);
    const auto offsetB = static_cast<int32_t>(b.LocalHeaderOffset);
    return offsetB < offsetA ? 1 : offsetB == offsetA ? 0 : -1;
}
