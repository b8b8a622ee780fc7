// TZipExtractor, the extraction component: its settings, events, exceptions and operations.
// The operations live in one file per concern: component.cpp (settings, opening and closing,
// UnZip, the default next-disk handler), dirreader.cpp (ReadZip and the split-archive parts),
// extract.cpp (the extraction run and the per-entry step), decrypt.cpp (traditional
// decryption), and the input/output layer and decoders in context.cpp and the decoder files.
#pragma once

#include "platform/exception.h"
#include "unzip/records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TStream;
class TFileStream;
class TS_BufferStream;
class TLFNFileStream;
struct TUnZipContext;

// Exceptions of the component; each carries only its message.
NOX_DECLARE_EXCEPTION(EBadZipFile, Exception);
NOX_DECLARE_EXCEPTION(EIncompleteZip, Exception);
NOX_DECLARE_EXCEPTION(ENotAZipFile, Exception);
NOX_DECLARE_EXCEPTION(EFatalUnzipError, Exception);
NOX_DECLARE_EXCEPTION(EUserCanceled, Exception);
NOX_DECLARE_EXCEPTION(EBiggerThanUncompressed, Exception);
NOX_DECLARE_EXCEPTION(ECantWriteUCF, Exception);
// A part of a split archive that cannot be found: the next-disk handler named a file that does
// not exist a second time. It ends a run like any failed part switch.
NOX_DECLARE_EXCEPTION(EMissingPart, EFatalUnzipError);
// The message of EMissingPart: the part number (1-based) and the name that was not found.
inline constexpr const char* SMissingPart = "Part %d of the archive is missing: %s";

enum class TUZOverwriteMode { Prompt, Always, Never, ifNewer, ifOlder };
enum TIncompleteZipMode { izAssumeMulti, izAssumeBad, izAssumeNotAZip };
enum class TSkipReason { PasswordRejected = 0, ExistingKept = 1, CannotCreate = 3 };
enum TSpanMode { spSingle, spDisks, spFiles };

class TZipExtractor;

using TStartUnzipInfo =
    std::function<void(TZipExtractor& Sender, int32_t NumFiles, int64_t TotalBytes, bool& StopNow)>;
using TStartUnZipEvent =
    std::function<void(TZipExtractor& Sender, int32_t FileIndex, std::string& FName, bool& Skip)>;
using TEndUnZipEvent =
    std::function<void(TZipExtractor& Sender, int32_t FileIndex, const std::string& FName)>;
using TFilePercentDone = std::function<void(TZipExtractor& Sender, int32_t Percent)>;
using TTotalPercentDone = std::function<void(TZipExtractor& Sender, int32_t Percent)>;
using TPromptForOverwrite = std::function<void(TZipExtractor& Sender, bool& OverWriteIt,
                                               int32_t FileIndex, std::string& FName)>;
using TSkippingFile = std::function<void(TZipExtractor& Sender, TSkipReason Reason,
                                         const std::string& FName, int32_t FileIndex, bool& Retry)>;
using TBadPassword =
    std::function<void(TZipExtractor& Sender, int32_t FileIndex, std::string& NewPassword)>;
using TBadCRC = std::function<void(TZipExtractor& Sender, int32_t CalcCRC, int32_t StoredCRC,
                                   int32_t FileIndex)>;
using TIncompleteZip =
    std::function<void(TZipExtractor& Sender, TIncompleteZipMode& IncompleteMode)>;
using TGetNextDisk =
    std::function<void(TZipExtractor& Sender, int32_t NextDisk, std::string& FName)>;
using TUnZipComplete = std::function<void(TZipExtractor& Sender, int32_t FileCount)>;

class TZipExtractor {
public:
    TZipExtractor();
    virtual ~TZipExtractor();
    TZipExtractor(const TZipExtractor&) = delete;
    TZipExtractor& operator=(const TZipExtractor&) = delete;

    // Copies the settings and event handlers of Source (not FlushFilesOnClose).
    void Assign(const TZipExtractor& Source);

    // --- Published settings -------------------------------------------------------------
    const std::string& ZipName() const { return FZipName; }
    virtual void SetZipName(const std::string& Value);
    const std::string& DestDir() const { return FDestDir; }
    void SetDestDir(const std::string& Value);
    const std::string& RootDir() const { return FRootDir; }
    void SetRootDir(const std::string& Value);
    TZipSortMode SortMode() const { return FSortMode; }
    void SetSortMode(TZipSortMode Value) { FSortMode = Value; }
    bool RecreateDirs() const { return FRecreateDirs; }
    void SetRecreateDirs(bool Value) { FRecreateDirs = Value; }
    TUZOverwriteMode OverwriteMode() const { return FOverwriteMode; }
    void SetOverwriteMode(TUZOverwriteMode Value) { FOverwriteMode = Value; }
    // Wildcard patterns, one per line, that select entries when DoAll is off.
    const std::vector<std::string>& FilesList() const { return FFilesList; }
    std::vector<std::string>& FilesList() { return FFilesList; }
    void SetFilesList(const std::vector<std::string>& Value) { FFilesList = Value; }
    bool DoAll() const { return FDoAll; }
    void SetDoAll(bool Value) { FDoAll = Value; }
    TIncompleteZipMode IncompleteZipMode() const { return FIncompleteZipMode; }
    void SetIncompleteZipMode(TIncompleteZipMode Value) { FIncompleteZipMode = Value; }
    bool KeepZipOpen() const { return FKeepZipOpen; }
    void SetKeepZipOpen(bool Value) { FKeepZipOpen = Value; }
    bool DoProcessMessages() const { return FDoProcessMessages; }
    void SetDoProcessMessages(bool Value) { FDoProcessMessages = Value; }
    bool RetainAttributes() const { return FRetainAttributes; }
    void SetRetainAttributes(bool Value) { FRetainAttributes = Value; }
    bool ReplaceReadOnly() const { return FReplaceReadOnly; }
    void SetReplaceReadOnly(bool Value) { FReplaceReadOnly = Value; }
    bool FlushFilesOnClose() const { return FFlushFilesOnClose; }
    void SetFlushFilesOnClose(bool Value) { FFlushFilesOnClose = Value; }

    // --- Public properties --------------------------------------------------------------
    int32_t Count() const;
    virtual bool VerifyDiskLabels() const { return FVerifyDiskLabels; }
    virtual void SetVerifyDiskLabels(bool Value) { FVerifyDiskLabels = Value; }
    virtual TSpanMode SpanMode() const { return FSpanMode; }
    virtual void SetSpanMode(TSpanMode Value) { FSpanMode = Value; }
    // The entry at Index of the sorted view; raises EListError "Index %d is out of range".
    const TZipHeaderInfo& Entry(int32_t Index) const;
    std::string EntryFileName(int32_t Index) const;
    std::string EntryComment(int32_t Index);
    void SetEntryComment(int32_t Index, const std::string& Value);
    std::string ZipComment();
    void SetZipComment(const std::string& Value);

    // --- Operations -----------------------------------------------------------------------
    // Extracts the selected entries into DestDir; returns the number of files extracted.
    int32_t UnZip();
    void ClearZip();
    void OpenZipFile();
    void CloseZipFile();

    // --- Events ---------------------------------------------------------------------------
    TStartUnzipInfo OnStartUnZipInfo;
    TStartUnZipEvent OnStartUnZip;
    TEndUnZipEvent OnEndUnZip;
    TFilePercentDone OnFilePercentDone;
    TTotalPercentDone OnTotalPercentDone;
    TPromptForOverwrite OnPromptForOverwrite;
    TSkippingFile OnSkippingFile;
    TBadPassword OnBadPassword;
    TBadCRC OnBadCRC;
    TIncompleteZip OnInCompleteZip;
    TGetNextDisk OnGetNextDisk;
    TUnZipComplete OnUnZipComplete;

    // The handler that Create installs in OnGetNextDisk.
    void DefaultGetNextDisk(TZipExtractor& Sender, int32_t NextDisk, std::string& FName);

    // --- Directory reader (dirreader.cpp) ----------------------------------------------------
    // ReadZip reads the directory from Stream, the open archive (FZipStream).
    void ReadZip(TStream* Stream);
    bool ScanLocalHeaders();
    // Opens part N (1-based) of a split archive; the stream also becomes FZipStream.
    TLFNFileStream* OpenDisk(int32_t N);
    void OpenNextDisk(TZipHeaderInfo& Entry, TStream*& Stream);
    bool DiskLabelMatches(int32_t N);
    // The same check for the part that the next-disk handler named Name: its file system must
    // carry the label of part N.
    bool DiskLabelMatches(int32_t N, const std::string& Name);
    void ApplySortMode(TZipSortMode Mode);

    // --- Extraction run (extract.cpp) --------------------------------------------------------
    int32_t DoUnZip(TStream* Stream);
    void ExtractEntry(int32_t Index);
    std::string EntryTargetDir() const;
    void AdjustTotals();
    // The password step of ExtractEntry for the encrypted entry at Index: true when FPassword,
    // or one that OnBadPassword supplies, passes the header check; the archive stream then
    // stands on the entry's data and the keys are ready to decrypt it.
    bool PasswordAccepted(int32_t Index);

    // --- CRC and traditional decryption (decrypt.cpp) ----------------------------------------
    void UpdateCRC(const uint8_t* Buf, int32_t N);
    void UpdateKeys(uint8_t C);
    uint8_t DecryptByte() const;
    void DecryptBuffer(uint8_t* Buf, int32_t N);
    void InitKeys(const std::string& Password);
    uint8_t DecryptHeader(const std::string& Password, uint8_t* Header);
    // The last decrypted header byte (0 to 255), or -1 when the archive ended inside the
    // 12-byte header: no check byte equals it, so such a header never passes.
    int CheckPassword(const std::string& Password);

    // --- Fields: state shared by the component's parts ------------------------------------
    std::unique_ptr<TSortedZip> FEntryList; // the entries in archive order; owns them
    // The entries in SortMode order: FEntryList itself for ByNone, else a non-owning list.
    TSortedZip* FSortedList = nullptr;
    std::unique_ptr<TSortedZip> FOwnSortedList; // holds FSortedList when it is a list of its own
    TEndCentral FEndRecord;
    TZipHeaderInfo FCurrentEntry;
    // The open archive: a TLFNFileStream, or the buffered pieces of a byte-cut set.
    std::unique_ptr<TS_BufferStream> FZipStream;
    int32_t FBufferSize = 131072;
    int64_t FArchiveDate = 0; // modification time of the archive file, in nanoseconds
    bool FDirRebuilt = false;
    int32_t FCurrentDisk = 0;
    int32_t FDiskCount = 1;
    std::string FPassword;
    int64_t FTotalBytes = 0;
    int64_t FTotalDone = 0;
    uint32_t FRunningCRC = 0;
    uint32_t FKey0 = 0, FKey1 = 0, FKey2 = 0;
    TUnZipContext* FContext = nullptr; // the context of the run in progress, or none
    uint8_t FLocalHeader[30] = {};     // fixed part of the local header last read

protected:
    std::string FZipName;
    std::string FDestDir;
    std::string FRootDir;
    TZipSortMode FSortMode = ByNone;
    bool FRecreateDirs = false;
    TUZOverwriteMode FOverwriteMode = TUZOverwriteMode::Prompt;
    std::vector<std::string> FFilesList;
    bool FDoAll = false;
    TIncompleteZipMode FIncompleteZipMode = izAssumeMulti;
    bool FKeepZipOpen = false;
    bool FDoProcessMessages = true;
    bool FRetainAttributes = true;
    bool FReplaceReadOnly = false;
    bool FFlushFilesOnClose = false;
    bool FVerifyDiskLabels = true;
    TSpanMode FSpanMode = spSingle;

    // Frees the entry lists (the sorted view first).
    void ForgetDirectory();
    // Forgets everything read from the archive and closes it: what a new ZipName does.
    void ForgetArchive();

    // Steps of the directory reader (dirreader.cpp). Stream is the stream being read: the
    // archive, a part of it, or the side file SideFile, which they may close.
    void ReadDirectory(TStream* Stream);
    void NewEntryList();
    void ReadCentralRecords(TStream*& Stream, std::unique_ptr<TFileStream>& SideFile);
    bool RescueByScan(TStream*& Stream, std::unique_ptr<TFileStream>& SideFile);
    void ReadArchiveComment(TStream& Stream);
};

// The name of part N of a set of numbered files: the extension of Name's file name replaced by
// a dot and N in at least three digits (part 2 of backup.zip is backup.002).
std::string NumberedPartName(const std::string& Name, int32_t N);
// Name with the extension of its file name (from the last dot on) replaced by Ext, which
// begins with a dot; a file name without a dot gets Ext appended.
std::string ChangeFileExt(const std::string& Name, const std::string& Ext);
// The name common split tools give part N of the set whose last part is ArchiveName:
// NAME.z01, NAME.z02, ... (the last part keeps the archive's own name).
std::string SplitToolPartName(const std::string& Name, int32_t N);
