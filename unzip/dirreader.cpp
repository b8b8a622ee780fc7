// The archive directory reader: ReadZip turns the open archive into the component's directory
// (end record, entries in archive order, the view in SortMode order). Around it: the ".zfc"
// side file that stands in for a missing end record, the rescue scan for local headers when
// the central directory is missing or damaged (with central records merged into what it
// finds), the parts of split archives, and comments read on demand.
//
// Offsets are used exactly as stored. Data put in front of an archive without adjusting them
// (a self-extracting stub) makes the first central record unreadable where the end record puts
// it, and the rescue scan takes over; that is how such archives are read.
#include "unzip/component.h"

#include "platform/filesystem.h"
#include "platform/host.h"
#include "support/bufferstream.h"
#include "support/paths.h"
#include "unzip/bytecut.h"
#include "unzip/layout.h"
#include "unzip/messages.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace {

// Self-extracting programs carry their code in front of the archive; the scan never looks
// for local headers in the first bytes of a file named ".EXE".
constexpr int64_t ExeStubSkip = 14000;
// The scan lets the host process its messages after this many skipped bytes.
constexpr uint32_t ScanYieldBytes = 10240;

// Reads up to Length bytes at the current position of Stream.
std::string ReadText(TStream& Stream, uint32_t Length) {
    std::string text(Length, '\0');
    if (Length == 0) return text;
    text.resize(static_cast<size_t>(
        std::max<int32_t>(0, Stream.Read(text.data(), static_cast<int32_t>(Length)))));
    return text;
}

bool HasExeExtension(const std::string& Name) {
    const auto slash = Name.rfind('/');
    const auto dot = Name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = Name.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".EXE";
}

std::string CommentText(const TZipHeaderInfo& Entry) {
    return Entry.FileComment.value_or("");
}
std::string CommentText(const TEndCentral& End) {
    return End.Comment.value_or("");
}

// The entry at Index of the sorted view, to be changed; raises the index error as Entry does.
TZipHeaderInfo& EntryAt(TZipExtractor& Zip, int32_t Index) {
    Zip.Entry(Index);
    return *static_cast<TZipHeaderInfo*>(Zip.FSortedList->Get(Index));
}

// The first N characters of a UTF-8 text (labels on Linux are UTF-8); never cuts a character.
std::string FirstUtf8Chars(const std::string& Text, int N) {
    size_t end = 0;
    for (int chars = 0; chars < N && end < Text.size(); ++chars) {
        ++end;
        while (end < Text.size() && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return Text.substr(0, end);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading the directory

void TZipExtractor::ReadZip(TStream* Stream) {
    // A reading that fails half-way must not leave a partial directory behind: OpenZipFile would
    // take it for the whole one as long as the archive's date stays the same.
    try {
        ReadDirectory(Stream);
    } catch (...) {
        ForgetDirectory();
        FArchiveDate = 0;
        throw;
    }
}

void TZipExtractor::ReadDirectory(TStream* Stream) {
    if (auto* buffered = dynamic_cast<TS_BufferStream*>(Stream))
        FArchiveDate = ArchiveStreamDate(*buffered);
    FDirRebuilt = false;
    ForgetDirectory();
    // The end record of an earlier reading must not survive into this one: an empty archive
    // leaves the fields as they are, and a comment cached for old contents would be shown for
    // the new ones.
    FEndRecord.Clear();

    std::unique_ptr<TFileStream> sideFile;
    bool found = FEndRecord.Locate(*Stream);
    if (!found) {
        const std::string sideName = ChangeFileExt(FZipName, ".zfc");
        if (IsFile(sideName)) {
            sideFile = std::make_unique<TFileStream>(sideName, fmOpenRead | fmShareExclusive);
            found = FEndRecord.Locate(*sideFile);
            if (found)
                Stream = sideFile.get();
            else
                sideFile.reset();
        }
    }

    if (found) {
        FCurrentDisk = sideFile ? 0 : FEndRecord.ThisDisk;
        if (FEndRecord.ThisDisk == 0)
            SetSpanMode(spSingle);
        else
            // Linux has no drive letters: the parts lie on removable disks when the file
            // system that holds the archive is a removable one.
            SetSpanMode(platform::DriveKindOf(FZipName) == platform::DriveKind::Removable
                            ? spDisks
                            : spFiles);
        if (FEndRecord.TotalEntries > 0) {
            if (!sideFile && FEndRecord.ThisDisk > 0 && FEndRecord.CentralStartDisk != FCurrentDisk)
                Stream = OpenDisk(FEndRecord.CentralStartDisk + 1);
            Stream->Seek(sideFile ? 0 : static_cast<int64_t>(FEndRecord.CentralOffset),
                         soFromBeginning);
        }
    } else {
        if (OnInCompleteZip) OnInCompleteZip(*this, FIncompleteZipMode);
        if (FIncompleteZipMode == izAssumeNotAZip) throw ENotAZipFile(SNotAValidZip);
        if (FIncompleteZipMode == izAssumeMulti) throw EIncompleteZip(SIncompleteZip);
        if (!ScanLocalHeaders()) {
            platform::SetScreenCursor(platform::Cursor::Default);
            ClearZip();
            throw EBadZipFile(SNotAValidZip);
        }
        Stream = FZipStream.get();
    }

    if (Count() == 0) NewEntryList();
    ReadCentralRecords(Stream, sideFile);

    // In a split archive the comments are read with the directory, because later the part
    // that holds them may not be at hand. A directory read from the side file caches them
    // too: the positions it records are positions in the side file, not in the archive.
    const bool commentsNow = FEndRecord.ThisDisk > 0 || sideFile;
    if (commentsNow && FEndRecord.HasComment()) {
        if (sideFile) {
            sideFile->Seek(FEndRecord.CommentPosition, soFromBeginning);
            FEndRecord.SetComment(ReadText(*sideFile, FEndRecord.CommentLength));
            FEndRecord.Modified = false;
        } else {
            if (FCurrentDisk != FEndRecord.ThisDisk) Stream = OpenDisk(FEndRecord.ThisDisk + 1);
            ReadArchiveComment(*Stream);
        }
    }

    FDiskCount = FEndRecord.ThisDisk + 1;
    // FCurrentDisk already names the part in FZipStream: the end record's part unless OpenDisk
    // moved to another one. A side file holds the directory of a single part.
    if (sideFile) FCurrentDisk = 0;
    ApplySortMode(FSortMode);
}

void TZipExtractor::NewEntryList() {
    FOwnSortedList.reset();
    FEntryList = std::make_unique<TSortedZip>(dmError);
    FEntryList->SortMode = ByNone;
    FEntryList->OwnsObjects = true;
    FSortedList = FEntryList.get();
}

void TZipExtractor::ReadCentralRecords(TStream*& Stream, std::unique_ptr<TFileStream>& SideFile) {
    // Pending is the extra field length of the record last added, when it declared one, and
    // Previous that record: if the next record is not found where it should be, the extra field
    // was declared but never written, and the reader steps back over it.
    uint16_t pending = 0;
    TZipHeaderInfo* previous = nullptr;
    const TZipHeaderInfo::TContinuation nextPart = [this](TZipHeaderInfo& Entry, TStream*& S) {
        OpenNextDisk(Entry, S);
    };
    const TZipHeaderInfo::TContinuation noPart;

    for (uint32_t r = 0; r < FEndRecord.TotalEntries;) {
        auto record = std::make_unique<TZipHeaderInfo>();
        // A side file holds the whole central directory: it has no next part to continue in.
        const bool continues = !FDirRebuilt && SpanMode() != spSingle && !SideFile;
        const auto read = [&] {
            return record->ReadCentralRecord(Stream, continues ? nextPart : noPart);
        };
        bool ok = read();
        if (!ok && pending > 0 && previous != nullptr) {
            previous->ExtraFieldLength = 0;
            Stream->Seek(-static_cast<int64_t>(pending), soFromCurrent);
            previous = nullptr;
            ok = read();
        }
        pending = 0;

        if (ok && FDirRebuilt) {
            // Merge mode: the scanned entry takes the central record's fields, but keeps the
            // offset at which its local header was actually found.
            int32_t index = 0;
            if (FEntryList->Find(record.get(), index)) {
                auto* entry = static_cast<TZipHeaderInfo*>(FEntryList->Get(index));
                const uint32_t offset = entry->LocalHeaderOffset;
                entry->Assign(*record);
                entry->LocalHeaderOffset = offset;
            }
            ++r;
            continue;
        }

        if (ok) {
            TZipHeaderInfo* added = record.get();
            try {
                FEntryList->Add(added);
                record.release();
            } catch (const EListError&) {
                // Two records naming the same local header: the central directory cannot be
                // trusted, so the entries are rebuilt from the local headers.
                record.reset();
                if (!RescueByScan(Stream, SideFile)) {
                    ClearZip();
                    throw EBadZipFile(SNotAValidZip);
                }
                r = 0;
                continue;
            }
            if (FEndRecord.ThisDisk > 0 || SideFile) {
                // The stream stands right after the record, whose comment comes last.
                if (added->HasComment()) {
                    const uint16_t length = added->FileCommentLength;
                    Stream->Seek(-static_cast<int64_t>(length), soFromCurrent);
                    added->SetFileComment(ReadText(*Stream, length));
                }
            }
            if (added->ExtraFieldLength > 0) {
                pending = added->ExtraFieldLength;
                previous = added;
            }
            ++r;
            continue;
        }

        // The record could not be read.
        if (FDirRebuilt) break; // what the scan found is the directory
        if (SpanMode() != spSingle || !RescueByScan(Stream, SideFile)) {
            record.reset();
            ClearZip();
            throw EBadZipFile(SNotAValidZip);
        }
        r = 0;
    }
}

bool TZipExtractor::RescueByScan(TStream*& Stream, std::unique_ptr<TFileStream>& SideFile) {
    // The local headers are in the archive, never in the side file; once they are scanned, the
    // central records that can still be read are merged from the archive as well.
    if (!ScanLocalHeaders()) return false;
    SideFile.reset();
    Stream = FZipStream.get();
    return true;
}

void TZipExtractor::ReadArchiveComment(TStream& Stream) {
    const bool modified = FEndRecord.Modified;
    Stream.Seek(FEndRecord.CommentPosition, soFromBeginning);
    FEndRecord.SetComment(ReadText(Stream, FEndRecord.CommentLength));
    FEndRecord.Modified = modified;
}

// ---------------------------------------------------------------------------------------------
// The rescue scan

bool TZipExtractor::ScanLocalHeaders() {
    if (FDirRebuilt) return false; // one scan per reading
    FDirRebuilt = true;
    ForgetDirectory();

    TStream& stream = *FZipStream;
    stream.Seek(HasExeExtension(FZipName) ? ExeStubSkip : 0, soFromBeginning);

    const uint8_t* signature = LocalSignatureBytes;
    uint32_t skipped = 0;
    bool havePending = false; // a byte that ended a partial match is the next candidate
    uint8_t b = 0;
    for (;;) {
        if (!havePending && stream.Read(&b, 1) != 1) return false;
        havePending = false;
        if (b != signature[0]) {
            if (++skipped % ScanYieldBytes == 0 && FDoProcessMessages) platform::ProcessMessages();
            continue;
        }
        bool matched = true;
        for (int i = 1; i < 4 && matched; ++i) {
            if (stream.Read(&b, 1) != 1) return false;
            if (b != signature[i]) {
                matched = false;
                havePending = true;
            }
        }
        if (!matched) continue;
        uint8_t version[2];
        if (stream.Read(version, 2) != 2) return false;
        // Version needed is at most a few dozen and its high byte names the host system; 10 or
        // more there is no header but data that happens to hold the signature.
        if (version[1] >= 10) continue;
        break;
    }
    stream.Seek(-6, soFromCurrent);
    NewEntryList();

    for (;;) {
        auto record = std::make_unique<TZipHeaderInfo>();
        if (!record->ReadLocalHeader(stream)) break;
        FEntryList->Add(record.get());
        const TZipHeaderInfo& entry = *record.release();
        // The stored sizes are unsigned on disk: a skip never goes backwards, so the scan
        // always ends.
        int64_t skip = static_cast<int64_t>(static_cast<uint32_t>(entry.CompressedSize)) +
                       entry.LocalExtraFieldLength;
        if (entry.HasDataDescriptor()) skip += 16;
        stream.Seek(skip, soFromCurrent);
    }

    FEndRecord.ThisDisk = 0;
    FCurrentDisk = 0;
    FEndRecord.CentralOffset = static_cast<uint32_t>(stream.Position());
    FEndRecord.TotalEntries = static_cast<uint16_t>(Count());
    FDiskCount = 1;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Parts of split archives

TLFNFileStream* TZipExtractor::OpenDisk(int32_t N) {
    FZipStream.reset();
    std::string name = FZipName;
    // Names the handler gave that did not exist. The default handler for numbered files names
    // the same file again and again when a part is missing; the second time it is reported.
    std::set<std::string> missing;
    for (;;) {
        if (OnGetNextDisk)
            OnGetNextDisk(*this, N, name);
        else
            DefaultGetNextDisk(*this, N, name);
        if (name.empty()) throw EUserCanceled(SUserCanceledNewDisk);
        if (!IsFile(name)) {
            if (!missing.insert(name).second)
                throw EMissingPart(Format(SMissingPart, N, name.c_str()));
            continue;
        }
        if (FVerifyDiskLabels && !DiskLabelMatches(N, name)) continue;
        break;
    }
    auto part =
        std::make_unique<TLFNFileStream>(name, fmOpenRead | fmShareCompat, false, FBufferSize);
    TLFNFileStream* result = part.get();
    FZipStream = std::move(part);
    FCurrentDisk = N - 1;
    FArchiveDate = platform::FileModTimeNs(result->Handle());
    FZipName = name;
    return result;
}

void TZipExtractor::OpenNextDisk(TZipHeaderInfo& /*Entry*/, TStream*& Stream) {
    Stream = OpenDisk(FCurrentDisk + 2);
}

bool TZipExtractor::DiskLabelMatches(int32_t N) {
    return DiskLabelMatches(N, FZipName);
}

bool TZipExtractor::DiskLabelMatches(int32_t N, const std::string& Name) {
    if (SpanMode() != spDisks) return true;
    // The label of disk N ends in N's three digits within its first 11 characters.
    const std::string label = FirstUtf8Chars(VolumeLabelOf(Name), 11);
    return LastChars(label, 3) == Format("%3.3d", N);
}

// ---------------------------------------------------------------------------------------------
// The sorted view

void TZipExtractor::ApplySortMode(TZipSortMode Mode) {
    FOwnSortedList.reset();
    FSortedList = FEntryList.get();
    if (Mode != ByNone && FEntryList) {
        FOwnSortedList = std::make_unique<TSortedZip>(dmAccept);
        FOwnSortedList->SortMode = Mode;
        FOwnSortedList->OwnsObjects = false;
        for (int32_t i = 0; i < FEntryList->Count(); ++i)
            FOwnSortedList->Add(FEntryList->Get(i));
        FSortedList = FOwnSortedList.get();
    }
    FSortMode = Mode;
}

// ---------------------------------------------------------------------------------------------
// Comments, read on first use and cached in the records

std::string TZipExtractor::EntryComment(int32_t Index) {
    const TZipHeaderInfo& known = EntryAt(*this, Index);
    if (!known.HasComment()) return {};
    if (known.FileComment) return CommentText(known);

    OpenZipFile();
    struct Closer {
        TZipExtractor& Self;
        ~Closer() { Self.CloseZipFile(); }
    } closer{*this};
    // Opening may have read the directory again (the archive changed): look the entry up anew.
    TZipHeaderInfo& entry = EntryAt(*this, Index);
    if (!entry.HasComment()) return {};
    if (entry.FileComment) return CommentText(entry);
    TStream& stream = *FZipStream;
    stream.Seek(entry.CentralRecordOffset, soFromBeginning);
    uint8_t record[layout::central::Size] = {};
    stream.Read(record, static_cast<int32_t>(layout::central::Size));
    // The lengths are those of the record as it stands in the file; its signature is not
    // checked again.
    using namespace layout::central;
    stream.Seek(static_cast<int64_t>(layout::Get<NameLength>(record)) +
                    layout::Get<ExtraLength>(record),
                soFromCurrent);
    const uint32_t commentLength = layout::Get<CommentLength>(record);
    entry.SetFileComment(ReadText(stream, commentLength));
    return CommentText(entry);
}

void TZipExtractor::SetEntryComment(int32_t Index, const std::string& Value) {
    TZipHeaderInfo& entry = EntryAt(*this, Index);
    if (CommentText(entry) == Value) return;
    entry.SetFileComment(Value);
    FEndRecord.Modified = true;
}

std::string TZipExtractor::ZipComment() {
    if (!FEndRecord.HasComment()) return {};
    if (FEndRecord.Comment) return CommentText(FEndRecord);
    OpenZipFile();
    struct Closer {
        TZipExtractor& Self;
        ~Closer() { Self.CloseZipFile(); }
    } closer{*this};
    if (!FEndRecord.HasComment()) return {};
    if (!FEndRecord.Comment) ReadArchiveComment(*FZipStream);
    return CommentText(FEndRecord);
}

void TZipExtractor::SetZipComment(const std::string& Value) {
    if (CommentText(FEndRecord) == Value) return;
    FEndRecord.SetComment(Value);
    FEndRecord.Modified = true;
}
