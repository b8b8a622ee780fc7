// The archive's records in memory: TZipHeaderInfo (one entry, read from its central directory
// record or its local header), TEndCentral (the end-of-central-directory record, found in the
// archive's tail) and TSortedZip (a list of entries in one of the TZipSortMode orders), with
// the routines that turn raw fields into usable values: the signatures compared against, the
// stored-name conversion and the DOS date-time sanitiser. The on-disk layouts are in layout.h.
//
// Readers return false on a short read or a wrong signature and put the stream back where they
// started; errors of the stream itself pass through.
#pragma once

#include "platform/exception.h"
#include "platform/stream.h"
#include "support/objectlist.h"
#include "unzip/layout.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// --- Signatures ------------------------------------------------------------------------------

// The signatures the readers compare against; the standard values until SetSignatures
// replaces them.
extern uint32_t CentralSignature;
extern uint32_t LocalSignature;
extern uint32_t EndSignature;
// For byte-wise scanning: the four bytes of LocalSignature, lowest first, and the lowest byte
// of EndSignature.
extern uint8_t LocalSignatureBytes[4];
extern uint8_t EndSignatureByte;

// SetSignatures sets the three signatures, a zero argument selecting the standard value, and
// derives the scanning bytes. Called once at start-up.
void SetSignatures(uint32_t Central, uint32_t Local, uint32_t End);

// --- Dates -----------------------------------------------------------------------------------

// SanitizeDosDateTime clamps the fields of a DOS date-time (time in the low word, date in the
// high word) into range: hour at most 23, minute and second at most 59 (a clamped second reads
// back as 58, the format storing seconds halved), year at most 2099, month and day at least 1
// and the month at most 12. The day is not checked against its month. A value that needs no
// clamping is returned bit for bit.
uint32_t SanitizeDosDateTime(uint32_t Value);

// --- Records ---------------------------------------------------------------------------------

// EConvertError reports an assignment between unrelated classes.
NOX_DECLARE_EXCEPTION(EConvertError, Exception);

// TZipRecord carries the class library's copy protocol: Assign copies from a source that it
// knows, and otherwise asks the source to copy itself into this object (AssignTo); a pair of
// classes that know nothing of each other ends in EConvertError.
class TZipRecord : public TObject {
public:
    virtual void Assign(const TObject& Source);
    virtual void AssignTo(TObject& Dest) const;
};

using TCentralRecord = std::array<uint8_t, layout::central::Size>;
using TLocalRecord = std::array<uint8_t, layout::local::Size>;

// TZipHeaderInfo is one archive entry. The fields carry the widths and signedness of the
// format's fields as the engine has always held them (wrap-around included).
class TZipHeaderInfo : public TZipRecord {
public:
    // TContinuation puts the next part of a split archive into the stream variable when a
    // central record runs over the end of a part; empty when there is no next part to go to.
    using TContinuation = std::function<void(TZipHeaderInfo& Record, TStream*& Stream)>;

    TZipHeaderInfo() { Clear(); }
    TZipHeaderInfo(const TZipHeaderInfo&) = delete;
    TZipHeaderInfo& operator=(const TZipHeaderInfo&) = delete;
    std::string ClassName() const override { return "TZipHeaderInfo"; }

    int16_t VersionMadeBy;          // 0 when the entry came from a local header
    int16_t VersionNeeded;          //
    int16_t Flags;                  // general purpose bit flag
    uint16_t CompressionMethod;     //
    uint32_t FileDateTime;          // DOS time (low word) and date (high word), sanitised
    uint32_t CRC32;                 //
    int32_t CompressedSize;         //
    int32_t UncompressedSize;       //
    int16_t FileNameLength;         // length of Directory + FileName, truncated to 16 bits
    uint16_t ExtraFieldLength;      // of the central record
    uint16_t LocalExtraFieldLength; // of the local header
    uint16_t FileCommentLength;     //
    uint16_t DiskNumberStart;       // 0-based part that holds the local header
    int16_t InternalAttributes;     //
    int32_t ExternalAttributes;     // low byte: DOS attribute bits; high word: Unix mode
    uint32_t LocalHeaderOffset;     // within its part
    uint32_t CentralRecordOffset;   // where the central record was read; 0 when not read from one
    // The entry's name without its directory, and its directory: empty or ending in a
    // backslash. Both are read-only from outside: SetFileName and SetDirectory keep
    // FileNameLength in step.
    std::string FileName;
    std::string Directory;
    // The cached entry comment, raw bytes; absent until someone fetches it. Changed only
    // through SetFileComment, which keeps FileCommentLength in step.
    std::optional<std::string> FileComment;
    bool Selected; // chosen by the selection pass of an extraction run

    // Clear gives every field its value of a new record.
    void Clear();

    // ReadCentralRecord reads the central directory record at the stream's position. When the
    // record's first bytes end a part, Continuation switches Stream to the next part and the
    // rest is read there. True: the stream stands at the next record. False: the stream is put
    // back where it was.
    bool ReadCentralRecord(TStream*& Stream, const TContinuation& Continuation = {});
    // ReadLocalHeader reads the local header at the stream's position. True: the stream stands
    // right after the stored name (the extra field is not skipped). False: the stream is put
    // back where it was.
    bool ReadLocalHeader(TStream& Stream);
    // SetFromCentral and SetFromLocal fill the fields from a raw record and its name, already
    // converted (ConvertStoredName).
    void SetFromCentral(const TCentralRecord& Record, const std::string& Name);
    void SetFromLocal(const TLocalRecord& Record, const std::string& Name);

    // SetFileName and SetDirectory assign only a different value (compared exactly); when
    // they do, FileNameLength follows. A directory gets a trailing backslash when it lacks one.
    void SetFileName(const std::string& Name);
    void SetDirectory(const std::string& Dir);
    // SetFileComment replaces the cached comment with a copy of Text, or drops it when Text is
    // absent or empty; FileCommentLength becomes the length stored (truncated to 16 bits).
    void SetFileComment(std::optional<std::string_view> Text);

    bool Encrypted() const { return (Flags & 0x0001) != 0; }
    bool HasDataDescriptor() const { return (Flags & 0x0008) != 0; }
    // HasComment says the entry has a comment, not that it is cached.
    bool HasComment() const { return FileCommentLength != 0; }

    // Assign and AssignTo copy every field between two entries; the cached comment goes with
    // them when the source has one, and otherwise the destination's is dropped.
    void Assign(const TObject& Source) override;
    void AssignTo(TObject& Dest) const override;

private:
    void CopyFrom(const TZipHeaderInfo& Source);
    void SetName(const std::string& Name);
};

// ConvertStoredName turns a name as stored in the archive into the engine's form: '/' becomes
// a backslash, and unless the entry is flagged as UTF-8 (general purpose bit 11) its bytes are
// taken as code page 437 and converted to UTF-8, which lengthens names with non-ASCII letters.
std::string ConvertStoredName(std::string Stored, uint16_t Flags);

// TEndCentral is the end-of-central-directory record of an archive.
class TEndCentral : public TZipRecord {
public:
    TEndCentral() { Clear(); }
    TEndCentral(const TEndCentral&) = delete;
    TEndCentral& operator=(const TEndCentral&) = delete;
    std::string ClassName() const override { return "TEndCentral"; }

    uint32_t Signature;        // as read
    uint16_t ThisDisk;         // 0-based part holding this record; above 0 for a split archive
    uint16_t CentralStartDisk; // part on which the central directory starts
    uint16_t EntriesThisDisk;  //
    uint16_t TotalEntries;     //
    uint32_t CentralSize;      //
    uint32_t CentralOffset;    // within its part
    uint16_t CommentLength;    //
    // The cached archive comment, raw bytes; changed only through SetComment.
    std::optional<std::string> Comment;
    uint32_t CommentPosition; // stream position where the archive comment begins
    bool Modified;            // a comment was changed through the component since Clear

    // Clear: Signature EndSignature, every number 0, no comment, Modified false.
    void Clear();
    // Locate finds the end record in the last 65,557 bytes of Stream (the record plus the
    // longest comment), the occurrence nearest the end, even one inside the comment: nothing
    // but the signature is checked. It fills the numeric fields and CommentPosition. An empty
    // stream is an archive without entries (true, nothing changed); a stream too short for
    // the record, a tail that cannot be read or holds no signature give false.
    bool Locate(TStream& Stream);
    // SetComment replaces the cached comment with a copy of Text (absent for the empty text);
    // CommentLength becomes its length (truncated to 16 bits).
    void SetComment(std::string_view Text);
    bool HasComment() const { return CommentLength != 0; }

    // Assign and AssignTo copy Signature to CommentLength and CommentPosition, and the cached
    // comment when the source has one (otherwise the destination's is dropped); Modified stays.
    void Assign(const TObject& Source) override;
    void AssignTo(TObject& Dest) const override;

private:
    void CopyFrom(const TEndCentral& Source);
};

// --- Sorted entry lists ----------------------------------------------------------------------

// TZipSortMode is an order of the entries.
enum TZipSortMode : uint8_t {
    ByName = 0,             // Directory + FileName, ASCII case ignored, ascending
    ByFileName = 1,         // FileName, the same way
    ByDirectoryName = 2,    // Directory, the same way
    ByDate = 3,             // newest first; invalid dates oldest
    ByCompressedSize = 4,   // largest first
    ByUnCompressedSize = 5, // largest first
    ByRate = 6,             // highest compressed percentage (least compression) first
    ByNone = 7,             // physical order: by part, then by local header offset
};

// TSortedZip is a list of TZipHeaderInfo in SortMode order. It owns its items unless told
// otherwise. Under ByDate and the size orders equal keys keep their insertion order; under
// the name orders and ByRate they compare equal, so with dmAccept a newer item goes before the
// equal ones.
class TSortedZip : public TSortedObjectList {
public:
    explicit TSortedZip(TDuplicatesMode Duplicates) : TSortedObjectList(Duplicates) {}
    std::string ClassName() const override { return "TSortedZip"; }

    TZipSortMode SortMode = ByNone;

    int Compare(TObject* A, TObject* B) const override;
};
