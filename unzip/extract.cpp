// The extraction run and the per-entry step: which entries a run takes, where each one goes on
// disk, whether it may be written, its password, the output file, the decoder of its method,
// and afterwards the file's time and mode or, when the entry does not verify, its removal.
//
// Rules that keep the disk safe from the archive:
// - Target paths are built from the archive-side path with its drive, its leading backslashes
//   and every "." and ".." component dropped, so no entry lands outside the destination tree.
//   A file name "." or ".." names a directory, as which no output file can be created.
// - Output files are created without following a symbolic link in their last component: a
//   link in the destination that points elsewhere fails the creation instead of redirecting
//   the data. The read-only retry never changes the mode of a link's target either.
// - Modes come only from the permission bits of a regular file's Unix mode (or the DOS
//   read-only bit): no set-user-id, set-group-id or sticky bit, no links, no device files.
// - A file that does not end verified never stays: a CRC mismatch, an output larger than the
//   entry, a premature end of the archive, a failed part switch, a short write, a final flush
//   that fails (disk full) and any exception from a handler all delete the entry's file.
// - An entry whose method has no decoder is refused before any file is touched, so an existing
//   file of that name survives and an empty file can never pass for the entry's contents.
#include "platform/filesystem.h"
#include "platform/host.h"
#include "support/bufferstream.h"
#include "support/paths.h"
#include "unzip/component.h"
#include "unzip/context.h"
#include "unzip/decoders.h"
#include "unzip/layout.h"
#include "unzip/messages.h"
#include "unzip/wildcard.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace {

constexpr int32_t EncryptionHeaderSize = 12;
constexpr uint32_t DosReadOnly = 0x01;
constexpr uint32_t UnixFileTypeMask = 0170000;
constexpr uint32_t UnixRegularFile = 0100000;
constexpr uint32_t UnixPermissionBits = 0777;
constexpr uint32_t WriteBits = 0222;
constexpr uint32_t OwnerWriteBit = 0200;
constexpr int HostUnix = 3; // high byte of VersionMadeBy

bool SameTextIgnoringCase(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i) {
        char a = A[i], b = B[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// The local form of an archive-side directory (backslash separators): relative, with '/'
// separators and a trailing '/', or empty. A leading drive goes first; empty, "." and ".."
// components are dropped wherever they stand, which also removes leading backslashes.
std::string LocalRelativeDir(std::string_view Dir) {
    if (Dir.size() >= 2 && Dir[1] == ':' &&
        ((Dir[0] >= 'A' && Dir[0] <= 'Z') || (Dir[0] >= 'a' && Dir[0] <= 'z')))
        Dir.remove_prefix(2);
    std::string result;
    while (!Dir.empty()) {
        const size_t end = std::min(Dir.find('\\'), Dir.size());
        const std::string_view part = Dir.substr(0, end);
        if (!part.empty() && part != "." && part != "..") {
            result.append(part);
            result += '/';
        }
        Dir.remove_prefix(std::min(end + 1, Dir.size()));
    }
    return result;
}

// The directory part of a local path: everything up to its last '/', or empty.
std::string DirectoryPart(const std::string& Path) {
    const size_t slash = Path.rfind('/');
    return slash == std::string::npos ? std::string() : Path.substr(0, slash);
}

uint16_t Get16(const uint8_t* Bytes) {
    return static_cast<uint16_t>(Bytes[0] | Bytes[1] << 8);
}

void SkipFile(TZipExtractor& Zip, TSkipReason Reason, const std::string& FName, int32_t Index) {
    if (Zip.OnSkippingFile) Zip.OnSkippingFile(Zip, Reason, FName, Index, Zip.FContext->SkipRetry);
}

bool HasDecoder(uint16_t Method) {
    return Method <= 6 || Method == 8;
}

// Runs the decoder of the working entry's method over its data. False when the output grew
// beyond the entry's uncompressed size: the entry then counts as not written.
bool Decode(TUnZipContext& C, uint16_t Method) {
    try {
        switch (Method) {
        case 0:
            C.ExtractStored();
            break;
        case 1:
            UnShrink(C);
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            UnReduce(C);
            break;
        case 6:
            Explode(C);
            break;
        case 8:
            Inflate(C);
            break;
        default:
            break; // refused before the file was created
        }
    } catch (const EBiggerThanUncompressed&) {
        return false;
    }
    return true;
}

// Adds the owner's write bit to an existing file, the Linux form of clearing the read-only
// attribute. A symbolic link is left alone: its target may lie outside the destination.
void ClearReadOnly(const std::string& FName) {
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(FName, ec))) return;
    uint32_t mode = 0;
    if (platform::GetFileMode(FName, mode) && (mode & OwnerWriteBit) == 0)
        platform::SetFileMode(FName, mode | OwnerWriteBit);
}

// Creates the output file, with the one read-only retry when ReplaceReadOnly is on; none when
// it cannot be created.
std::unique_ptr<TLFNFileStream> CreateOutputFile(const TZipExtractor& Zip,
                                                 const std::string& FName) {
    for (bool firstAttempt = true;; firstAttempt = false) {
        try {
            return std::make_unique<TLFNFileStream>(FName, fmCreateNoFollow,
                                                    Zip.FlushFilesOnClose(), Zip.FBufferSize);
        } catch (const EFCreateError&) {
            if (!firstAttempt || !Zip.ReplaceReadOnly()) return nullptr;
            ClearReadOnly(FName);
        } catch (const EStreamError&) {
            return nullptr;
        }
    }
}

// Gives an extracted file the mode its entry describes (design: the platform on Linux). An
// entry made on Unix with a regular file's mode gets that mode's permission bits; any other
// entry keeps the mode the file was created with, less the write bits when its DOS read-only
// attribute is set.
void ApplyAttributes(const std::string& FName, const TZipHeaderInfo& E) {
    const auto external = static_cast<uint32_t>(E.ExternalAttributes);
    const uint32_t unixMode = external >> 16;
    const bool madeOnUnix = static_cast<uint16_t>(E.VersionMadeBy) >> 8 == HostUnix;
    if (madeOnUnix && (unixMode & UnixFileTypeMask) == UnixRegularFile) {
        platform::SetFileMode(FName, unixMode & UnixPermissionBits);
    } else if ((external & DosReadOnly) != 0) {
        uint32_t mode = 0;
        if (platform::GetFileMode(FName, mode)) platform::SetFileMode(FName, mode & ~WriteBits);
    }
}

} // namespace

int32_t TZipExtractor::DoUnZip(TStream* Stream) {
    const bool keepZipOpen = FKeepZipOpen;
    FKeepZipOpen = true;
    // Restores what must not outlive the run however it ends, also when preparing it fails or
    // a handler of OnUnZipComplete raises.
    struct TRestore {
        TZipExtractor& Zip;
        bool KeepZipOpen;
        ~TRestore() {
            Zip.FContext = nullptr;
            Zip.FKeepZipOpen = KeepZipOpen;
        }
    } restore{*this, keepZipOpen};

    auto context = std::make_unique<TUnZipContext>(*this);
    TUnZipContext& C = *context;
    FContext = &C;
    C.SkipRetry = false;
    C.FilesDone = 0;
    C.ArchiveStream = Stream;
    if (!FDestDir.empty() && !IsDirectory(FDestDir)) MakeDirectories(FDestDir);
    // The parts of a split archive are visited in archive order, so that each part is asked
    // for once and in turn.
    const TZipSortMode sortMode = FSortMode;
    const bool resorted = FEndRecord.ThisDisk != 0 && FSortMode != ByNone;
    if (resorted) ApplySortMode(ByNone);
    FTotalBytes = 0;
    FTotalDone = 0;

    // The final steps of every run that got this far: the run's buffers go, the selection by
    // name is used up, the order is restored, and the application learns the count.
    auto finish = [&]() {
        const int32_t filesDone = C.FilesDone;
        FContext = nullptr;
        context.reset();
        FFilesList.clear();
        if (resorted) ApplySortMode(sortMode);
        if (OnUnZipComplete) OnUnZipComplete(*this, filesDone);
        return filesDone;
    };

    try {
        C.FilesToDo = Count();
        for (int32_t i = 0; i < Count(); ++i) {
            auto& E = *static_cast<TZipHeaderInfo*>(FSortedList->Get(i));
            E.Selected = FDoAll;
            if (E.FileName.empty() && !FRecreateDirs) {
                E.Selected = false;
                --C.FilesToDo;
                continue;
            }
            // The matcher lower-cases pattern and path itself.
            const std::string path = E.Directory + E.FileName;
            for (const std::string& pattern : FFilesList) {
                if (WildcardMatch(pattern, path)) {
                    E.Selected = true;
                    break;
                }
            }
            if (E.Selected && !E.FileName.empty())
                FTotalBytes += static_cast<uint32_t>(E.UncompressedSize);
            else
                --C.FilesToDo; // directory entries never count
        }

        bool stopNow = false;
        if (OnStartUnZipInfo) OnStartUnZipInfo(*this, C.FilesToDo, FTotalBytes, stopNow);
        if (C.FilesToDo > 0 && !stopNow) {
            for (int32_t i = 0; i < Count(); ++i) {
                if (!FDoAll && !static_cast<TZipHeaderInfo*>(FSortedList->Get(i))->Selected)
                    continue;
                do {
                    ExtractEntry(i);
                } while (C.RetryEntry);
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    return finish();
}

void TZipExtractor::ExtractEntry(int32_t Index) {
    TUnZipContext& C = *FContext;
    C.RetryEntry = false;
    FCurrentEntry.Assign(Entry(Index));
    TZipHeaderInfo& E = FCurrentEntry;

    // Position on the entry's data. Only the lengths of the local name and extra field are
    // taken from the local header; the central record describes everything else.
    int64_t dataStart = 0;
    if (!E.FileName.empty()) {
        if (FEndRecord.ThisDisk != 0 && E.DiskNumberStart != FCurrentDisk)
            C.ArchiveStream = OpenDisk(E.DiskNumberStart + 1);
        C.ArchiveStream->Seek(E.LocalHeaderOffset, soFromBeginning);
        if (C.ArchiveStream->Read(FLocalHeader, layout::local::Size) != layout::local::Size)
            throw EFatalUnzipError(SPrematureEnd);
        dataStart = static_cast<int64_t>(E.LocalHeaderOffset) + layout::local::Size +
                    Get16(FLocalHeader + layout::local::NameLength.Offset) +
                    Get16(FLocalHeader + layout::local::ExtraLength.Offset);
        C.ArchiveStream->Seek(dataStart, soFromBeginning);
    }

    const std::string targetDir = EntryTargetDir();
    if (E.FileName.empty()) {
        if (FRecreateDirs && !IsDirectory(targetDir)) MakeDirectories(targetDir);
        ++C.FilesDone;
        return;
    }

    std::string FName = targetDir + E.FileName;
    bool skip = false;
    if (OnStartUnZip) OnStartUnZip(*this, Index, FName, skip);
    if (skip) return;
    const std::string dir = DirectoryPart(FName);
    if (!dir.empty() && !IsDirectory(dir)) MakeDirectories(dir);

    if (!HasDecoder(E.CompressionMethod)) {
        // No password and no overwrite can make this entry extractable, so neither is asked
        // for, and no file is created: it fails as a CRC mismatch does, with the CRC of no
        // data.
        platform::ShowMessageBox(SZipError, SUnknownMethod, platform::mbOK,
                                 platform::MsgIcon::None);
        if (OnBadCRC) OnBadCRC(*this, 0, static_cast<int32_t>(E.CRC32), Index);
        --C.FilesToDo;
        return;
    }

    if (E.Encrypted() && !PasswordAccepted(Index)) {
        SkipFile(*this, TSkipReason::PasswordRejected, E.Directory + E.FileName, Index);
        AdjustTotals();
        return;
    }
    C.CompLeft = E.CompressedSize;
    C.ExpectedSize = E.UncompressedSize;

    if (FOverwriteMode != TUZOverwriteMode::Always && IsFile(FName)) {
        bool overWriteIt = false;
        switch (FOverwriteMode) {
        case TUZOverwriteMode::Prompt:
            if (OnPromptForOverwrite)
                OnPromptForOverwrite(*this, overWriteIt, Index, FName);
            else
                overWriteIt = platform::ShowMessageBox(
                                  SFileExistsAlert, SReplaceExisting + E.FileName + "?",
                                  platform::mbYesNo, platform::MsgIcon::None) == platform::mrYes;
            break;
        case TUZOverwriteMode::ifNewer:
        case TUZOverwriteMode::ifOlder: {
            // DOS date-times order as the calendar does (year, month, day, hour, minute,
            // second from the high bits down), so they are compared as numbers; the file's
            // time is taken in the same local 2-second form.
            uint32_t existing = 0;
            if (platform::GetFileDosDateTime(FName, existing)) {
                overWriteIt = FOverwriteMode == TUZOverwriteMode::ifNewer
                                  ? E.FileDateTime > existing
                                  : E.FileDateTime < existing;
            }
            break;
        }
        default:
            break;
        }
        if (!overWriteIt) {
            SkipFile(*this, TSkipReason::ExistingKept, FName, Index);
            AdjustTotals();
            return;
        }
    }

    std::unique_ptr<TLFNFileStream> out = CreateOutputFile(*this, FName);
    if (!out) {
        SkipFile(*this, TSkipReason::CannotCreate, FName, Index);
        AdjustTotals();
        return;
    }

    bool verified = false;
    try {
        C.OutStream = out.get();
        C.ResetForEntry();
        C.ArchiveStream->Seek(dataStart + (E.Encrypted() ? EncryptionHeaderSize : 0),
                              soFromBeginning);
        const bool written = Decode(C, E.CompressionMethod);
        // Bytes still in the stream's buffer can fail to reach the disk only now; such a file
        // is as incomplete as one cut short by a failed write.
        const bool flushed = out->Flush();
        C.OutStream = nullptr;
        out.reset();
        if (written && !flushed) throw ECantWriteUCF(SCantWriteUCF);
        if (written) {
            platform::SetFileDosDateTime(FName, SanitizeDosDateTime(E.FileDateTime));
            if (FRetainAttributes) ApplyAttributes(FName, E);
        }

        FRunningCRC = ~FRunningCRC;
        verified = written && FRunningCRC == E.CRC32;
        if (!verified) {
            if (E.Encrypted()) {
                // A wrong password passes the header check once in 256 times; the CRC is
                // what finally refuses it.
                if (OnBadPassword) {
                    std::string newPassword = FPassword;
                    OnBadPassword(*this, Index, newPassword);
                    if (newPassword != FPassword) {
                        FPassword = newPassword;
                        C.RetryEntry = true;
                    }
                }
                if (!C.RetryEntry)
                    SkipFile(*this, TSkipReason::PasswordRejected, E.Directory + E.FileName, Index);
            } else if (OnBadCRC) {
                OnBadCRC(*this, static_cast<int32_t>(FRunningCRC), static_cast<int32_t>(E.CRC32),
                         Index);
            }
            platform::DeleteFile(FName);
            if (!C.RetryEntry) --C.FilesToDo;
        }
    } catch (...) {
        C.OutStream = nullptr;
        out.reset(); // closed before it is removed
        platform::DeleteFile(FName);
        throw;
    }

    if (verified) {
        if (OnEndUnZip) OnEndUnZip(*this, Index, FName);
        ++C.FilesDone;
    }
}

bool TZipExtractor::PasswordAccepted(int32_t Index) {
    TZipHeaderInfo& E = FCurrentEntry;
    // With a data descriptor the CRC was not known when the header was written, so the
    // writer put the high byte of the DOS time there instead.
    const int expected = E.HasDataDescriptor() ? static_cast<int>((E.FileDateTime >> 8) & 0xFF)
                                               : static_cast<int>(E.CRC32 >> 24);
    // Every attempt reads the same header: back to where the first one started.
    const int64_t headerStart = FContext->ArchiveStream->Position();
    for (;;) {
        if (CheckPassword(FPassword) == expected) return true;
        if (!OnBadPassword) return false;
        std::string newPassword = FPassword;
        OnBadPassword(*this, Index, newPassword);
        if (newPassword == FPassword) return false;
        FPassword = newPassword;
        FContext->ArchiveStream->Seek(headerStart, soFromBeginning);
        E.CompressedSize += EncryptionHeaderSize;
    }
}

std::string TZipExtractor::EntryTargetDir() const {
    const TZipHeaderInfo& E = FCurrentEntry;
    if (!FRecreateDirs || E.Directory.empty()) return FDestDir + "/";
    std::string_view dir = E.Directory;
    if (!FRootDir.empty() && dir.size() >= FRootDir.size() &&
        SameTextIgnoringCase(dir.substr(0, FRootDir.size()), FRootDir))
        dir.remove_prefix(FRootDir.size());
    return FDestDir + "/" + LocalRelativeDir(dir);
}

void TZipExtractor::AdjustTotals() {
    --FContext->FilesToDo;
    FTotalBytes -= static_cast<uint32_t>(FCurrentEntry.UncompressedSize);
}
