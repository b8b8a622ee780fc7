#include "unzip/component.h"

#include "platform/filesystem.h"
#include "platform/host.h"
#include "support/bufferstream.h"
#include "support/paths.h"
#include "unzip/bytecut.h"
#include "unzip/context.h"
#include "unzip/messages.h"

#include <cctype>
#include <filesystem>

namespace {

bool SameTextIgnoringCase(const std::string& A, const std::string& B) {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(A[i])) !=
            std::toupper(static_cast<unsigned char>(B[i])))
            return false;
    return true;
}

// The part of Name before the extension of its file name (all of it when there is none).
std::string StemOf(const std::string& Name) {
    const auto slash = Name.rfind('/');
    const auto dot = Name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return Name;
    return Name.substr(0, dot);
}

// True when A and B name two different files that both exist. Names that differ only in letter
// case are one archive on the file systems this component was made for, but two on most Linux
// file systems, and then each must be read for itself.
bool DistinctFiles(const std::string& A, const std::string& B) {
    std::error_code ec;
    if (!platform::FileExists(A) || !platform::FileExists(B)) return false;
    const bool same = std::filesystem::equivalent(A, B, ec);
    return !ec && !same;
}

// The directory part of a local path, without its trailing '/'; empty when there is none.
std::string DirectoryOf(const std::string& Path) {
    const auto slash = Path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : Path.substr(0, slash);
}

// True when the extension of Name's file name is a split tool's part number: .z01, .Z17, .z100.
bool IsSplitToolName(const std::string& Name) {
    const std::string stem = StemOf(Name);
    if (stem.size() + 3 > Name.size() || Name.find('/', stem.size()) != std::string::npos)
        return false;
    const std::string ext = Name.substr(stem.size() + 1); // without the dot
    if (ext[0] != 'z' && ext[0] != 'Z') return false;
    return ext.size() >= 3 && ext.find_first_not_of("0123456789", 1) == std::string::npos;
}

} // namespace

// The default handler is bound to the sender, not to this object, so that Assign can hand it
// to another component.
TZipExtractor::TZipExtractor()
    : OnGetNextDisk([](TZipExtractor& Sender, int32_t NextDisk, std::string& FName) {
          Sender.DefaultGetNextDisk(Sender, NextDisk, FName);
      }) {}

TZipExtractor::~TZipExtractor() {
    ClearZip();
}

void TZipExtractor::Assign(const TZipExtractor& Source) {
    if (&Source == this) return;
    // The name is copied as it is, without a dialog. A directory read for another archive
    // must not outlive the name it belongs to, or the next OpenZipFile could take it for the
    // directory of the new archive (both files can well have the same modification time).
    if (Source.FZipName != FZipName) ForgetArchive();
    FZipName = Source.FZipName;
    FDestDir = Source.FDestDir;
    FRootDir = Source.FRootDir;
    FSortMode = Source.FSortMode;
    FRecreateDirs = Source.FRecreateDirs;
    FOverwriteMode = Source.FOverwriteMode;
    FFilesList = Source.FFilesList;
    FDoAll = Source.FDoAll;
    FIncompleteZipMode = Source.FIncompleteZipMode;
    FKeepZipOpen = Source.FKeepZipOpen;
    FDoProcessMessages = Source.FDoProcessMessages;
    FRetainAttributes = Source.FRetainAttributes;
    FReplaceReadOnly = Source.FReplaceReadOnly;
    OnStartUnZipInfo = Source.OnStartUnZipInfo;
    OnStartUnZip = Source.OnStartUnZip;
    OnEndUnZip = Source.OnEndUnZip;
    OnFilePercentDone = Source.OnFilePercentDone;
    OnTotalPercentDone = Source.OnTotalPercentDone;
    OnPromptForOverwrite = Source.OnPromptForOverwrite;
    OnSkippingFile = Source.OnSkippingFile;
    OnBadPassword = Source.OnBadPassword;
    OnBadCRC = Source.OnBadCRC;
    OnInCompleteZip = Source.OnInCompleteZip;
    OnUnZipComplete = Source.OnUnZipComplete;
    OnGetNextDisk = Source.OnGetNextDisk;
}

void TZipExtractor::SetZipName(const std::string& Value) {
    if (SameTextIgnoringCase(Value, FZipName) && !DistinctFiles(Value, FZipName)) return;
    std::string name = Value;
    if (!Value.empty() && Value.back() == '?') {
        const std::string dir = DirectoryOf(Value);
        const std::string initial = !dir.empty() && platform::DirectoryExists(dir) ? dir : "/";
        std::string chosen;
        if (!platform::ShowOpenFileDialog(SOpenZipFile, SZipFileFilter, initial, chosen))
            throw EUserCanceled(SUserCanceledZipName);
        name = chosen;
    }
    FZipName = name;
    ForgetArchive();
}

void TZipExtractor::ForgetArchive() {
    ForgetDirectory();
    FArchiveDate = 0;
    FEndRecord.Clear();
    FZipStream.reset(); // closes the file even when KeepZipOpen is on
    FDirRebuilt = false;
}

void TZipExtractor::SetDestDir(const std::string& Value) {
    if (Value == "?") {
        // An empty DestDir stands for the root directory.
        std::string dir = FDestDir.empty() ? "/" : FDestDir;
        if (!platform::DirectoryExists(FDestDir + "/")) dir = CurrentDirOf(0);
        if (!platform::ShowSelectDirectory(dir, true, true, true))
            throw EUserCanceled(SUserCanceledDestDir);
        FDestDir = dir;
    } else {
        FDestDir = Value;
    }
    if (!FDestDir.empty() && FDestDir.back() == '/') FDestDir.pop_back();
}

void TZipExtractor::SetRootDir(const std::string& Value) {
    FRootDir = Value;
    if (!FRootDir.empty() && FRootDir.back() != '\\') FRootDir += '\\';
}

int32_t TZipExtractor::Count() const {
    return FEntryList ? FEntryList->Count() : 0;
}

const TZipHeaderInfo& TZipExtractor::Entry(int32_t Index) const {
    if (FSortedList == nullptr || Index < 0 || Index >= FSortedList->Count())
        throw EListError(Format(SIndexOutOfRange, Index));
    return *static_cast<TZipHeaderInfo*>(FSortedList->Get(Index));
}

std::string TZipExtractor::EntryFileName(int32_t Index) const {
    return Entry(Index).FileName;
}

void TZipExtractor::ForgetDirectory() {
    FOwnSortedList.reset();
    FSortedList = nullptr;
    FEntryList.reset();
}

void TZipExtractor::OpenZipFile() {
    if (!FZipStream)
        FZipStream = OpenArchiveStream(FZipName, fmOpenRead | fmShareDenyWrite, FFlushFilesOnClose,
                                       FBufferSize);
    if (!FEntryList) {
        ReadZip(FZipStream.get());
        return;
    }
    if (ArchiveStreamDate(*FZipStream) != FArchiveDate) ReadZip(FZipStream.get());
}

void TZipExtractor::CloseZipFile() {
    if (!FKeepZipOpen) FZipStream.reset();
}

void TZipExtractor::ClearZip() {
    FZipStream.reset();
    ForgetDirectory();
    FEndRecord.Clear();
    FDirRebuilt = false;
    FArchiveDate = 0;
    FDiskCount = 1;
    SetSpanMode(spSingle);
    FZipName.clear();
}

int32_t TZipExtractor::UnZip() {
    if (FDestDir == "?") return 0;
    OpenZipFile();
    const int32_t result = DoUnZip(FZipStream.get());
    CloseZipFile();
    return result;
}

void TZipExtractor::DefaultGetNextDisk(TZipExtractor& /*Sender*/, int32_t NextDisk,
                                       std::string& FName) {
    if (SpanMode() == spDisks) {
        platform::SetScreenCursor(platform::Cursor::Default);
        const std::string text =
            std::string(SInsertDisk) + std::to_string(NextDisk) + SOfMultiDiskSet;
        if (platform::ShowMessageBox("", text, platform::mbOKCancel, platform::MsgIcon::None) ==
            platform::mrCancel)
            FName.clear();
        platform::SetScreenCursor(platform::Cursor::HourGlass);
        return;
    }
    // The numbered name comes first. Sets written by common split tools name their parts
    // NAME.z01, NAME.z02, ... and keep NAME.zip for the last part, which is the one opened.
    const std::string numbered = NumberedPartName(FName, NextDisk);
    if (platform::FileExists(numbered)) {
        FName = numbered;
        return;
    }
    const std::string splitTool = SplitToolPartName(FName, NextDisk);
    if (platform::FileExists(splitTool)) {
        FName = splitTool;
        return;
    }
    const bool lastPart = NextDisk == FEndRecord.ThisDisk + 1;
    for (const char* ext : {".zip", ".ZIP"}) {
        if (!lastPart) break;
        const std::string candidate = ChangeFileExt(FName, ext);
        if (platform::FileExists(candidate)) {
            FName = candidate;
            return;
        }
    }
    // The part is missing; the reader reports it by the name given here, so name it in the
    // style of the set: the split tools' style when the open part is one of their NAME.zNN,
    // or when their first part lies beside it.
    FName = IsSplitToolName(FName) || platform::FileExists(SplitToolPartName(FName, 1)) ? splitTool
                                                                                        : numbered;
}

std::string ChangeFileExt(const std::string& Name, const std::string& Ext) {
    return StemOf(Name) + Ext;
}

std::string NumberedPartName(const std::string& Name, int32_t N) {
    return ChangeFileExt(Name, Format(".%3.3d", N));
}

std::string SplitToolPartName(const std::string& Name, int32_t N) {
    // Keep the letter case of the set: parts of NAME.ZIP are NAME.Z01 and so on.
    const auto dot = Name.rfind('.');
    const bool upper = dot != std::string::npos && dot + 1 < Name.size() &&
                       std::isupper(static_cast<unsigned char>(Name[dot + 1]));
    return ChangeFileExt(Name, Format(upper ? ".Z%02d" : ".z%02d", N));
}
